// Autoplay: plays runs like a player, through injected touches only. It enters the game (the
// menu's start button), drags the stem to a random angle and releases at a random moment. Once
// the flight is worth boosting (the rock falls ahead, well above the ground) it puts a finger on
// the screen and keeps it there until the gauge shows empty. It waits for the results and taps
// Restart; advertisements and alerts are closed the way a player closes them, and tutorial
// cards with OK. After each finished run it prints
//     run N score S powerups P frames F
// (F: the frames from the launch to the end of the flight), and a flight that has not ended
// after three minutes is given up through the pause dialog with
//     run N gave up after F frames
// so that each run has exactly one line. It asks the app to end after the last run. With
// TUMBLET_AUTOPLAY_MEMORY=1 it also prints "memory run N kb K" (peak resident memory) on
// stderr.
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
