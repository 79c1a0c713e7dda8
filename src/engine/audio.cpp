#include "engine/audio.h"

#include "engine/worker.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "engine/log.h"
#include "engine/stoppable_file.h"

namespace engine {

namespace {

constexpr int kRate = 44100;
constexpr int kOutputChannels = 2;
constexpr int kBufferFrames = 1024;
// Without a device nothing is heard: a short buffer lets the dummy driver's thread, which
// sleeps a few buffers at a time, end promptly when the mixer closes.
constexpr int kSilentBufferFrames = 128;

// The opened mixer, shared by every Audio and every Sound: chunks must be freed before it closes.
struct Mixer {
    bool open = false;
    bool device = false;
    int rate = kRate, channels = kOutputChannels, bytesPerSample = 2;

    ~Mixer() {
        if (!open) return;
        Mix_HaltChannel(-1);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

bool openMixer(Mixer& mixer, int bufferFrames) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(kRate, AUDIO_S16SYS, kOutputChannels, bufferFrames) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Uint16 format = AUDIO_S16SYS;
    Mix_QuerySpec(&mixer.rate, &format, &mixer.channels);
    mixer.bytesPerSample = SDL_AUDIO_BITSIZE(format) / 8;
    Mix_AllocateChannels(Audio::kChannels);
    mixer.open = true;
    return true;
}

// Without a device the mixer still opens, on SDL's dummy driver, so sounds decode to their length.
std::shared_ptr<Mixer> makeMixer(bool withDevice) {
    auto mixer = std::make_shared<Mixer>();
    Mix_Init(MIX_INIT_MP3);
    if (withDevice) {
        if (openMixer(*mixer, kBufferFrames)) {
            mixer->device = true;
            return mixer;
        }
        log(LogLevel::info, "no sound device (", Mix_GetError(), "), playing silently");
    }
    // Only for this opening: a later Audio with a device must still find the real driver.
    const char* chosen = SDL_getenv("SDL_AUDIODRIVER");
    std::string previous = chosen ? chosen : "";
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!openMixer(*mixer, kSilentBufferFrames)) {
        log(LogLevel::warning, "cannot open the sound mixer: ", Mix_GetError());
    }
    if (chosen) {
        SDL_setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
    } else {
        ::unsetenv("SDL_AUDIODRIVER");
    }
    if (!mixer->open) Mix_Quit();
    return mixer;
}

// One mixer per process, however many Audio objects come and go.
std::shared_ptr<Mixer> sharedMixer(bool withDevice) {
    static std::weak_ptr<Mixer> current;
    if (auto mixer = current.lock()) return mixer;
    auto mixer = makeMixer(withDevice);
    current = mixer;
    return mixer;
}

struct RWClose {
    void operator()(SDL_RWops* file) const {
        if (file) SDL_RWclose(file);
    }
};

int mixVolume(float volume) {
    return static_cast<int>(volume * MIX_MAX_VOLUME + 0.5f);
}

// SDL_mixer sets its music decoders up on first use, unguarded: one sound at a time goes through
// them (every sound read without a device, the tunes otherwise).
std::mutex& musicDecoders() {
    static std::mutex mutex;
    return mutex;
}

// A WAV file, which the mixer loads without its music decoders. The file is read from where it
// was, and left there.
bool isWave(SDL_RWops* file) {
    char head[12] = {};
    const Sint64 at = SDL_RWtell(file);
    const size_t read = SDL_RWread(file, head, 1, sizeof head);
    SDL_RWseek(file, at, RW_SEEK_SET);
    return read == sizeof head && std::memcmp(head, "RIFF", 4) == 0 &&
           std::memcmp(head + 8, "WAVE", 4) == 0;
}

// The length in seconds that the decoder reads off the file's head, without decoding it: 0 when
// the file is no sound, below 0 when the decoder cannot tell without decoding it all.
double probedSeconds(SDL_RWops* file) {
    Mix_Music* music = Mix_LoadMUS_RW(file, 0);
    if (!music) return 0;
    const double seconds = Mix_MusicDuration(music);
    Mix_FreeMusic(music);
    return seconds > 0 ? seconds : -1;
}

bool validChannel(int channel) {
    return channel >= 1 && channel <= Audio::kChannels;
}

}  // namespace

Sound::~Sound() {
    // mixer_ is released after this body, so the mixer is still open here.
    if (chunk_) Mix_FreeChunk(static_cast<Mix_Chunk*>(chunk_));
}

Audio::Audio(bool withDevice) {
    auto mixer = sharedMixer(withDevice);
    device_ = withDevice && mixer->device;
    mixerOpen_ = mixer->open;
    mixer_ = std::move(mixer);
}

Audio::~Audio() {
    // Nothing is called back from here: the owners of the callbacks may be gone already.
    for (int channel = 1; channel <= kChannels; ++channel) {
        if (device_ && channels_[channel].sound) Mix_HaltChannel(channel - 1);
        channels_[channel] = Channel{};
    }
}

SoundHandle Audio::load(const std::string& path, std::string displayName) {
    return decode(stoppableFile(SDL_RWFromFile(path.c_str(), "rb")), std::move(displayName));
}

SoundHandle Audio::shared(const std::string& path, std::string displayName) {
    auto it = library_.find(path);
    if (it != library_.end()) {
        if (const std::optional<SoundHandle>& sound = it->second.get()) return *sound;
        library_.erase(it);  // the prefetch never ran
    }
    std::promise<std::optional<SoundHandle>> decoded;
    decoded.set_value(load(path, std::move(displayName)));
    return *library_.emplace(path, decoded.get_future().share()).first->second.get();
}

void Audio::prefetch(Worker& worker, const std::string& path, std::string displayName) {
    if (library_.contains(path)) return;
    library_.emplace(path, worker.post<std::optional<SoundHandle>>([this, path, displayName] {
        return std::optional<SoundHandle>(load(path, displayName));
    }));
}

SoundHandle Audio::decode(SDL_RWops* opened, std::string displayName) {
    // Closed here rather than by the mixer, which leaks it on some errors.
    std::unique_ptr<SDL_RWops, RWClose> file(opened);
    if (!mixerOpen_) {
        log(LogLevel::warning, "cannot load ", displayName, ": no sound mixer");
        return nullptr;
    }
    const auto& mixer = *std::static_pointer_cast<Mixer>(mixer_);
    auto sound = std::make_shared<Sound>();
    sound->file_ = std::move(displayName);
    sound->mixer_ = mixer_;
    std::unique_lock lock(musicDecoders(), std::defer_lock);
    if (file && (!device_ || !isWave(file.get()))) lock.lock();
    // Without a device nothing is heard: the model needs only to know that the file is a sound,
    // and its length, which the decoder tells from the file's head (a tune takes tens of
    // milliseconds to decode whole).
    if (!device_ && file) {
        const double seconds = probedSeconds(file.get());
        if (Worker::stopRequested()) return nullptr;  // cut short: nobody is waiting for it
        if (seconds > 0) {
            sound->lengthMs_ = seconds * 1000;
            return sound;
        }
        if (seconds == 0 || SDL_RWseek(file.get(), 0, RW_SEEK_SET) < 0) {
            log(LogLevel::warning, "cannot load ", sound->file_, ": ", Mix_GetError());
            return nullptr;
        }
    }
    Mix_Chunk* chunk = file ? Mix_LoadWAV_RW(file.get(), 0) : nullptr;
    if (Worker::stopRequested()) {  // cut short: nobody is waiting for it any more
        if (chunk) Mix_FreeChunk(chunk);
        return nullptr;
    }
    if (!chunk) {
        log(LogLevel::warning, "cannot load ", sound->file_, ": ", Mix_GetError());
        return nullptr;
    }
    sound->chunk_ = chunk;
    double bytesPerMs = mixer.rate * mixer.channels * mixer.bytesPerSample / 1000.0;
    sound->lengthMs_ = bytesPerMs > 0 ? chunk->alen / bytesPerMs : 0;
    return sound;
}

int Audio::play(double nowMs, const SoundHandle& sound, PlayOptions options) {
    if (!sound) return 0;
    int channel = options.channel;
    if (channel == 0) {
        channel = freeChannel();
        if (channel == 0) return 0;
    } else if (!validChannel(channel)) {
        return 0;
    }
    if (channels_[channel].sound) finish(channel, false);

    Channel& c = channels_[channel];
    c.sound = sound;
    c.startMs = nowMs;
    c.fadeInMs = std::max(0.0, options.fadeInMs);
    c.endMs = options.loops < 0 ? -1 : nowMs + sound->lengthMs() * (options.loops + 1);
    c.onComplete = std::move(options.onComplete);
    if (c.endMs >= 0) nextEndMs_ = std::min(nextEndMs_, c.endMs);

    if (device_ && sound->chunk_) {
        auto* chunk = static_cast<Mix_Chunk*>(sound->chunk_);
        int loops = std::max(options.loops, -1);
        Mix_Volume(channel - 1, mixVolume(c.volume));
        if (c.fadeInMs > 0) {
            Mix_FadeInChannel(channel - 1, chunk, loops, static_cast<int>(c.fadeInMs));
        } else {
            Mix_PlayChannel(channel - 1, chunk, loops);
        }
        if (silenced_) Mix_Pause(channel - 1);
    }
    return channel;
}

void Audio::stop(int channel) {
    if (channel == 0) {
        for (int each = 1; each <= kChannels; ++each) {
            if (channels_[each].sound) finish(each, false);
        }
    } else if (validChannel(channel) && channels_[channel].sound) {
        finish(channel, false);
    }
}

void Audio::release(SoundHandle& sound) {
    if (!sound) return;
    for (int channel = 1; channel <= kChannels; ++channel) {
        if (channels_[channel].sound == sound) finish(channel, false);
    }
    sound.reset();
}

void Audio::setVolume(int channel, float volume) {
    volume = std::clamp(volume, 0.0f, 1.0f);
    for (int each = 1; each <= kChannels; ++each) {
        if (channel != 0 && each != channel) continue;
        channels_[each].volume = volume;
        if (device_) Mix_Volume(each - 1, mixVolume(volume));
    }
}

void Audio::setSilenced(bool silenced) {
    if (silenced == silenced_) return;
    silenced_ = silenced;
    if (!device_ || !mixerOpen_) return;
    if (silenced)
        Mix_Pause(-1);
    else
        Mix_Resume(-1);
}

float Audio::volume(int channel) const {
    return validChannel(channel) ? channels_[channel].volume : 0.0f;
}

float Audio::effectiveVolume(int channel, double nowMs) const {
    if (!isPlaying(channel) || silenced_) return 0;
    const Channel& c = channels_[channel];
    double into = nowMs - c.startMs;
    if (c.fadeInMs <= 0 || into >= c.fadeInMs) return c.volume;
    return static_cast<float>(c.volume * std::max(0.0, into) / c.fadeInMs);
}

bool Audio::isPlaying(int channel) const {
    return validChannel(channel) && channels_[channel].sound != nullptr;
}

const Sound* Audio::soundOn(int channel) const {
    return validChannel(channel) ? channels_[channel].sound.get() : nullptr;
}

int Audio::freeChannel() const {
    for (int channel = 1; channel <= kChannels; ++channel) {
        if (!channels_[channel].sound) return channel;
    }
    return 0;
}

void Audio::update(double nowMs) {
    if (nowMs < nextEndMs_) return;
    nextEndMs_ = std::numeric_limits<double>::infinity();
    for (int channel = 1; channel <= kChannels; ++channel) {
        const Channel& c = channels_[channel];
        if (!c.sound || c.endMs < 0) continue;
        // A callback may play again, here or on a channel looked at already (play() notes it).
        if (nowMs >= c.endMs)
            finish(channel, true);
        else
            nextEndMs_ = std::min(nextEndMs_, c.endMs);
    }
}

void Audio::finish(int channel, bool completed) {
    Channel& c = channels_[channel];
    // A stopped sound is cut; one that played out has already ended in the mixer.
    if (device_ && !completed) Mix_HaltChannel(channel - 1);
    auto onComplete = std::move(c.onComplete);
    c.onComplete = nullptr;
    c.sound.reset();
    c.startMs = c.endMs = c.fadeInMs = 0;
    // Last, since the callback may play on this very channel again.
    if (onComplete) onComplete(AudioCompletion{channel, completed});
}

}  // namespace engine
