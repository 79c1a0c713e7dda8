// The desktop's game services: a local leaderboard and achievement book kept in the documents
// directory ("gameservices.json"), answering on the next frame, with its views as engine
// overlays closed by a tap or Escape.
#pragma once

#include <memory>

#include "online/leaderboard.h"

namespace online {

std::unique_ptr<GameServices> makeLocalGameServices(engine::App& app,
                                                    const shell::ProcessSettings& settings);

}  // namespace online
