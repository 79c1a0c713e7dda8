// The run's sound effects: loaded when the run is made, played only while sound is on, and
// released with the run, which also stops every channel still playing one of them.
#pragma once

#include <array>

#include "engine/audio.h"

namespace engine {
class App;
}
namespace shell {
class Preferences;
}

namespace game {

// In the order of their files in run_sounds.cpp.
enum class Effect {
    runStart,        // the run is about to appear
    groundHit,       // the rock meets the ground
    mudHit,          // ... a mud patch
    mushroomHit,     // ... a mushroom
    powerUpTaken,    // a power-up is collected
    leafPointTaken,  // a leaf point is collected
    pauseIcon,       // the pause icon is pressed
    dialogButton,    // a button of the pause and results dialog is tapped
};
inline constexpr int kEffectCount = 8;

class RunSounds {
  public:
    RunSounds(engine::App& app, const shell::Preferences& preferences);
    ~RunSounds();
    RunSounds(const RunSounds&) = delete;
    RunSounds& operator=(const RunSounds&) = delete;

    void play(Effect effect);

  private:
    engine::App& app_;
    const shell::Preferences& preferences_;
    std::array<engine::SoundHandle, kEffectCount> sounds_{};
};

}  // namespace game
