// Autoplay: plays runs like a player, through injected touches only. It enters the game (the
// menu's start button), drags the stem to a random angle, releases at a random moment, holds the
// booster a while, waits for the results and taps Restart; advertisements and alerts are closed
// the way a player closes them. After each finished run it prints
//     run N score S powerups P
// and asks the app to end after the last one. With TUMBLET_AUTOPLAY_MEMORY=1 it also prints
// "memory run N kb K" (peak resident memory) on stderr.
//
// With `shopping` it quits to the menu after each run instead, opens the upgrade screen, spends
// every point in hand one tap at a time on the rows from the top down (one level per row, round
// and round), goes back and starts the next run from the menu, so that long soaks cover the
// panels too.
#pragma once

#include <iosfwd>

namespace engine {
class App;
}

namespace game {

class RunWatch;

// `watch` is where the game scenes show the run in play.
void startAutoplay(engine::App& app, const RunWatch& watch, int runs, std::ostream& out,
                   bool shopping = false);

}  // namespace game
