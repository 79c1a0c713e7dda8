// Looping background music on a named channel, and its fade-out.
//
// Each handle owns one playback. A new music on the channel ends the old handle's part at once:
// its fade stops, the channel gets back the volume the fade started from, and from then on the
// old handle touches neither the channel nor the new sound. Letting go of a handle never stops
// another handle's playback, even of the same decoded tune.
#pragma once

#include <memory>
#include <string>

#include "engine/app.h"

namespace shell {

class Preferences;

struct MusicHandle {
    int channel = 0;
    engine::SoundHandle soundFile;  // loaded whole, shared with other playbacks; nullptr once done

    // The fade-out under way, if any.
    engine::TimerId fadeTimer = 0;
    float fadeStartVolume = 0;
    bool fading = false;
};

// Plays the file on the channel without end. With sound off it runs silently (volume 0);
// with sound on it fades in over 500 ms to the channel's own volume.
std::shared_ptr<MusicHandle> loadAndPlayBacksound(engine::App& app, const Preferences& preferences,
                                                  const std::string& file, int channel);

// Lowers the channel by 0.2 every 105 ms, then stops the music and gives the channel its
// starting volume back. At volume 0 it does so at once. Safe on an empty handle.
void destroySoundWithFadeOut(engine::App& app, std::shared_ptr<MusicHandle> handle);

}  // namespace shell
