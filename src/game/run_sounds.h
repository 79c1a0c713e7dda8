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

enum class Effect {
    onGameStart,
    onGround,
    onMud,
    onMushroom,
    onPowerUp,
    onLeafPoint,
    btnOnGame01,
    btnOnGame00,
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
