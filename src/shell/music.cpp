#include "shell/music.h"

#include "shell/storage.h"

namespace shell {

namespace {

void finish(engine::App& app, MusicHandle& handle, float startVolume) {
    app.audio().stop(handle.channel);
    if (handle.soundFile) app.audio().release(handle.soundFile);
    app.audio().setVolume(handle.channel, startVolume);
    handle.channel = 0;
    handle.soundFile = nullptr;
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
    if (!preferences.sound()) {
        app.playSound(handle->soundFile, options);
        app.audio().setVolume(channel, 0);
    } else {
        options.fadeInMs = 500;
        app.playSound(handle->soundFile, options);
    }
    return handle;
}

void destroySoundWithFadeOut(engine::App& app, std::shared_ptr<MusicHandle> handle) {
    if (!handle || handle->channel == 0) return;
    const float startVolume = app.audio().volume(handle->channel);
    if (startVolume <= 0) {
        finish(app, *handle, startVolume);
        return;
    }
    // The timer keeps the handle alive until the fade is done; it ends itself by its id.
    engine::TimerHandle fade =
        app.startTimer(105, 0, [&app, handle, startVolume](const engine::TimerEvent& event) {
            const int channel = handle->channel;
            if (channel == 0) {
                app.timers().cancel(event.id);
                return;
            }
            const float volume = app.audio().volume(channel);
            if (volume <= 0) {
                finish(app, *handle, startVolume);
                app.timers().cancel(event.id);
            } else {
                // Snap the float residue of five steps from 1 to 0 rather than take an extra tick.
                const float lower = volume - 0.2f;
                app.audio().setVolume(channel, lower < 1e-4f ? 0.0f : lower);
            }
        });
    fade.release();
}

}  // namespace shell
