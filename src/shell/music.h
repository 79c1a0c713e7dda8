// Looping background music on a named channel, and its fade-out.
#pragma once

#include <memory>
#include <string>

#include "engine/app.h"

namespace shell {

class Preferences;

struct MusicHandle {
    int channel = 0;
    engine::SoundHandle soundFile;  // loaded whole; nullptr once faded out
};

// Plays the file on the channel without end. With sound off it runs silently (volume 0);
// with sound on it fades in over 500 ms to the channel's own volume.
std::shared_ptr<MusicHandle> loadAndPlayBacksound(engine::App& app, const Preferences& preferences,
                                                  const std::string& file, int channel);

// Lowers the channel by 0.2 every 105 ms, then stops and releases the music and gives the
// channel its starting volume back. At volume 0 it does so at once. Safe on an empty handle.
void destroySoundWithFadeOut(engine::App& app, std::shared_ptr<MusicHandle> handle);

}  // namespace shell
