/*
 * Loads the run's eight effects through the app, keeps their handles in one array indexed by
 * Effect, and gives them back to the audio engine when the run ends.
 */
#include "game/run_sounds.h"

#include "engine/app.h"
#include "shell/storage.h"

namespace game {

namespace {

// In the order of Effect, since play uses the enumerator's value as the index.
constexpr const char* kEffectFiles[kEffectCount] = {
    "sounds/onGameStart.wav", "sounds/onGround.wav",    "sounds/onMud.wav",
    "sounds/onMushroom.wav",  "sounds/onPowerUp.wav",   "sounds/onLeafPoint.wav",
    "sounds/btnOnGame01.wav", "sounds/btnOnGame00.wav",
};

}  // namespace

RunSounds::RunSounds(engine::App& app, const shell::Preferences& preferences)
    : app_(app), preferences_(preferences) {
    for (int i = 0; i < kEffectCount; ++i) sounds_[i] = app_.loadSound(kEffectFiles[i]);
}

RunSounds::~RunSounds() {
    for (engine::SoundHandle& sound : sounds_) app_.audio().release(sound);
}

void RunSounds::play(Effect effect) {
    if (!preferences_.sound()) return;
    const engine::SoundHandle& sound = sounds_[static_cast<int>(effect)];
    // An effect without a loaded sound is skipped silently.
    if (sound) app_.playSound(sound);
}

}  // namespace game
