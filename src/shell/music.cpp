#include "shell/music.h"

#include "shell/storage.h"

namespace shell {

namespace {

// Ends the handle's part: its playback (unless the channel is already being stopped under it)
// and its fade, which gives the channel its starting volume back.
void finish(engine::App& app, MusicHandle& handle, bool stopChannel) {
    const int channel = handle.channel;
    const bool fading = handle.fading;
    // Cleared first: stopping the channel tells the handle, which must find itself done.
    handle.channel = 0;
    handle.soundFile = nullptr;
    handle.fading = false;
    if (fading) app.timers().cancel(handle.fadeTimer);
    if (stopChannel) app.audio().stop(channel);
    if (fading) app.audio().setVolume(channel, handle.fadeStartVolume);
}

}  // namespace

std::shared_ptr<MusicHandle> loadAndPlayBacksound(engine::App& app, const Preferences& preferences,
                                                  const std::string& file, int channel) {
    auto handle = std::make_shared<MusicHandle>();
    handle->channel = channel;
    handle->soundFile = app.loadSound(file);
    if (!handle->soundFile) return handle;
    engine::PlayOptions options;
    options.channel = channel;
    options.loops = -1;
    // Anything else ending this playback (a new music on the channel) ends the handle's part.
    options.onComplete =
        [&app, weak = std::weak_ptr<MusicHandle>(handle)](const engine::AudioCompletion& done) {
            auto owner = weak.lock();
            if (owner && owner->channel == done.channel) finish(app, *owner, false);
        };
    if (!preferences.sound()) {
        app.playSound(handle->soundFile, std::move(options));
        app.audio().setVolume(channel, 0);
    } else {
        options.fadeInMs = 500;
        app.playSound(handle->soundFile, std::move(options));
    }
    if (app.audio().soundOn(channel) != handle->soundFile.get()) handle->soundFile = nullptr;
    return handle;
}

void destroySoundWithFadeOut(engine::App& app, std::shared_ptr<MusicHandle> handle) {
    if (!handle || handle->fading) return;
    if (handle->channel == 0 || !handle->soundFile) {
        // Nothing of its own plays: there is nothing to fade.
        handle->channel = 0;
        handle->soundFile = nullptr;
        return;
    }
    handle->fadeStartVolume = app.audio().volume(handle->channel);
    if (handle->fadeStartVolume <= 0) {
        finish(app, *handle, true);
        return;
    }
    handle->fading = true;
    // The timer keeps the handle alive until the fade is done, and the handle ends the timer by
    // its id (a handle it owned would be freed by the timers it cancels).
    handle->fadeTimer =
        app.startTimer(105, 0,
                       [&app, handle](const engine::TimerEvent&) {
                           const float volume = app.audio().volume(handle->channel);
                           if (volume <= 0) {
                               finish(app, *handle, true);
                           } else {
                               // Snap the float residue of five steps from 1 to 0 rather than take
                               // an extra tick.
                               const float lower = volume - 0.2f;
                               app.audio().setVolume(handle->channel, lower < 1e-4f ? 0.0f : lower);
                           }
                       })
            .release();
}

}  // namespace shell
