// The display tree as JSON, for the --dump files: one object per display object, children in
// draw order. Numbers are rounded to 3 decimals so that dumps compare byte for byte.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/display.h"

namespace engine {

nlohmann::json dumpObject(const DisplayObject& object);
// Rounds to 3 decimals (and never gives -0), for types that add numbers in describe().
double dumpNumber(double value);

}  // namespace engine
