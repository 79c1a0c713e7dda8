// Audio channels 1 to 32 over SDL_mixer. The channel model (volumes, what plays where, loops,
// fade-in, completion after the sound's length on the game clock) works with or without a device,
// so headless runs and tests see exactly what a player would hear.
#pragma once

#include <array>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct SDL_RWops;

namespace engine {

class Worker;
class Sound;
using SoundHandle = std::shared_ptr<Sound>;

struct AudioCompletion {
    int channel = 0;
    bool completed = false;  // true when it played to its end, false when stopped
};

struct PlayOptions {
    int channel = 0;  // 1..32, or 0 for any free channel
    int loops = 0;    // extra passes after the first; -1 = without end
    double fadeInMs = 0;
    std::function<void(const AudioCompletion&)> onComplete;
};

class Sound {
  public:
    ~Sound();
    const std::string& file() const { return file_; }  // resource path as loaded, for dumps
    double lengthMs() const { return lengthMs_; }

  private:
    friend class Audio;
    std::string file_;
    double lengthMs_ = 0;
    void* chunk_ = nullptr;        // Mix_Chunk when a mixer is open
    std::shared_ptr<void> mixer_;  // keeps the mixer open until the chunk is freed
};

class Audio {
  public:
    static constexpr int kChannels = 32;

    // withDevice false: no device is opened, and sounds are only read for their length.
    explicit Audio(bool withDevice);
    ~Audio();

    // Loads the whole file into memory (without a device: only learns its length); nullptr (and
    // one line on stderr) when it cannot. Safe on any thread: it only decodes.
    SoundHandle load(const std::string& path, std::string displayName);
    // The file decoded once for the life of this Audio and shared by every caller, as pictures
    // share their pixels. Waits for a decode that prefetch() started.
    SoundHandle shared(const std::string& path, std::string displayName);
    // Starts decoding the file on the worker, for a later shared().
    void prefetch(Worker& worker, const std::string& path, std::string displayName);
    // Gives the channel it plays on, or 0 when no channel was free.
    int play(double nowMs, const SoundHandle& sound, PlayOptions options = {});
    void stop(int channel);  // 0 = every channel; calls the completion with completed = false
    void release(SoundHandle& sound);           // stops its channels and drops the handle
    void setVolume(int channel, float volume);  // 0..1; channel 0 = every channel
    float volume(int channel) const;            // as set, whatever a fade-in is doing
    // What is heard at that time: the volume, ramped up from 0 during a fade-in; 0 when idle.
    float effectiveVolume(int channel, double nowMs) const;
    bool hasDevice() const { return device_; }
    // Silenced, the device plays nothing and every channel holds where it was; the channel model
    // goes on unchanged. For a window nobody can see.
    void setSilenced(bool silenced);
    bool silenced() const { return silenced_; }
    bool isPlaying(int channel) const;
    const Sound* soundOn(int channel) const;  // nullptr when idle
    int freeChannel() const;                  // 0 when none

    // Frame step 7: finished channels deliver their completion callbacks.
    void update(double nowMs);

  private:
    SoundHandle decode(SDL_RWops* file, std::string displayName);
    struct Channel {
        float volume = 1;
        SoundHandle sound;
        double startMs = 0, endMs = 0;  // endMs < 0: loops without end
        double fadeInMs = 0;
        std::function<void(const AudioCompletion&)> onComplete;
    };
    void finish(int channel, bool completed);
    std::array<Channel, kChannels + 1> channels_;  // index 0 unused
    // No channel ends before this: frames until then look at none of them.
    double nextEndMs_ = std::numeric_limits<double>::infinity();
    bool device_ = false;
    bool mixerOpen_ = false;
    bool silenced_ = false;
    std::shared_ptr<void> mixer_;
    // By path. Nothing in place of a sound: its prefetch was dropped by a stopped worker, and
    // it is decoded when it is asked for.
    std::map<std::string, std::shared_future<std::optional<SoundHandle>>, std::less<>> library_;
};

}  // namespace engine
