// The desktop's leaderboard: this device's best scores as a screen of the game over whatever is
// showing, built from the high-score list. Each row has the rank, the default picture (the local
// board keeps no pictures), the player's name from the Facebook record or "You" with the day the
// score was made, and the score, on alternating row backgrounds. It takes every touch; its back
// button or the back key closes it, before anything else sees the key.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/input.h"
#include "online/game_services_local.h"
#include "screens/high_score_list.h"

namespace assets {
class Assets;
}
namespace shell {
struct Context;
}

namespace screens {

class LeaderboardScreen final : public online::BoardScreen {
  public:
    static constexpr const char* kPlayerWithoutName = "You";
    static constexpr float kListTop = 150, kListBottom = 820;

    // `close` is called when the player closes the screen; it destroys the screen.
    LeaderboardScreen(shell::Context& context, assets::Assets& assets,
                      const std::vector<online::BoardEntry>& bestFirst,
                      std::function<void()> close);
    ~LeaderboardScreen() override;

    HighScoreList& list() { return list_; }
    // "2 Jan": the local day the score was made; "" for a score kept without one.
    static std::string dayOf(const online::BoardEntry& entry);

  private:
    void build(const std::vector<online::BoardEntry>& bestFirst);
    std::string playerName() const;
    void onBack();

    shell::Context& context_;
    assets::Assets& assets_;
    std::function<void()> close_;
    engine::Group* view_ = nullptr;
    HighScoreList list_;
    engine::SoundHandle backSound_;
    engine::ListenerId keys_ = 0;
};

}  // namespace screens
