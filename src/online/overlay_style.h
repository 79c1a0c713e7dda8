// The look shared by our own desktop stand-ins for the platform's views (game services, ads):
// parchment panels with a wooden edge and dark ink, like the rest of the game.
#pragma once

#include "engine/geometry.h"

namespace online::style {

inline constexpr engine::Color kPanel{0.97f, 0.94f, 0.86f, 1};
inline constexpr engine::Color kPanelEdge{0.45f, 0.3f, 0.16f, 1};
inline constexpr engine::Color kInk{0.2f, 0.13f, 0.07f, 1};
inline constexpr engine::Color kWhite{1, 1, 1, 1};

}  // namespace online::style
