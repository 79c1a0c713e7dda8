// The desktop's game services: a local leaderboard and achievement book kept in the documents
// directory ("gameservices.json"), answering on the next frame, with its views as engine
// overlays closed by a tap or Escape.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "online/leaderboard.h"

namespace online {

// A score of the device's board and when it was made (seconds since the epoch; nothing for one
// kept before dates were).
struct BoardEntry {
    int64_t score = 0;
    std::optional<int64_t> madeAt;
};

// The game's own screen for the device's board. It is made with the board's scores, best first,
// and a call that closes it; closing destroys it.
class BoardScreen {
  public:
    virtual ~BoardScreen() = default;
};
using BoardScreenFactory = std::function<std::unique_ptr<BoardScreen>(
    const std::vector<BoardEntry>& bestFirst, std::function<void()> close)>;

// Without a board screen the leaderboard shows as a plain panel of its scores.
std::unique_ptr<GameServices> makeLocalGameServices(engine::App& app,
                                                    const shell::ProcessSettings& settings,
                                                    BoardScreenFactory boardScreen = {});

}  // namespace online
