#include "engine/audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "common/silent_wav.h"
#include "common/temp_dir.h"
#include "engine/worker.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

PlayOptions on(int channel, int loops = 0, double fadeInMs = 0) {
    PlayOptions options;
    options.channel = channel;
    options.loops = loops;
    options.fadeInMs = fadeInMs;
    return options;
}

PlayOptions on(int channel, std::function<void(const AudioCompletion&)> onComplete) {
    PlayOptions options = on(channel);
    options.onComplete = std::move(onComplete);
    return options;
}

class AudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        test_util::writeSilentWav(dir_ / "half.wav", 22050, 500);
        sound_ = audio_.load((dir_ / "half.wav").string(), "sounds/half.wav");
        ASSERT_TRUE(sound_);
    }

    // Plays and records every completion of that play.
    int play(double now, PlayOptions options = {}) {
        options.onComplete = [this](const AudioCompletion& c) { completions_.push_back(c); };
        return audio_.play(now, sound_, std::move(options));
    }

    test_util::TempDir temp_;
    const fs::path& dir_ = temp_.path();
    Audio audio_{false};
    SoundHandle sound_;
    std::vector<AudioCompletion> completions_;
};

TEST_F(AudioTest, LoadGivesTheLengthAndNothingForBadFiles) {
    EXPECT_FALSE(audio_.hasDevice());
    EXPECT_NEAR(sound_->lengthMs(), 500, 1);  // resampled to the mixer's rate on the way
    EXPECT_EQ(sound_->file(), "sounds/half.wav");

    std::ofstream(dir_ / "junk.wav") << "not a sound";
    EXPECT_EQ(audio_.load((dir_ / "junk.wav").string(), "junk"), nullptr);
    EXPECT_EQ(audio_.load((dir_ / "missing.wav").string(), "missing"), nullptr);
}

// Without a device a tune is not decoded, only read for its length: the game's menu tune is as
// long as it plays.
TEST_F(AudioTest, ATuneWithoutADeviceHasItsLengthFromItsHead) {
    SoundHandle tune = audio_.load(std::string(TUMBLET_RES_DIR) + "/sounds/backsound00.mp3",
                                   "sounds/backsound00.mp3");
    ASSERT_TRUE(tune);
    EXPECT_NEAR(tune->lengthMs(), 28800, 1);
}

TEST_F(AudioTest, CompletesAfterItsLengthTimesThePasses) {
    struct Case {
        int loops;
        double dueMs;
    };
    for (Case c : {Case{0, 500}, Case{2, 1500}}) {
        completions_.clear();
        int channel = play(1000, on(5, c.loops));
        ASSERT_EQ(channel, 5);
        EXPECT_TRUE(audio_.isPlaying(5));
        EXPECT_EQ(audio_.soundOn(5), sound_.get());
        audio_.update(1000 + c.dueMs - 2);
        EXPECT_TRUE(completions_.empty()) << c.loops;
        audio_.update(1000 + c.dueMs + 1);
        ASSERT_EQ(completions_.size(), 1u) << c.loops;
        EXPECT_EQ(completions_[0].channel, 5);
        EXPECT_TRUE(completions_[0].completed);
        EXPECT_FALSE(audio_.isPlaying(5));
        EXPECT_EQ(audio_.soundOn(5), nullptr);
        audio_.update(100000);
        EXPECT_EQ(completions_.size(), 1u);  // once only
    }
}

TEST_F(AudioTest, EndlessLoopOnlyEndsWhenStopped) {
    play(0, on(32, -1));
    audio_.update(1e9);
    EXPECT_TRUE(completions_.empty());
    EXPECT_TRUE(audio_.isPlaying(32));
    audio_.stop(32);
    ASSERT_EQ(completions_.size(), 1u);
    EXPECT_EQ(completions_[0].channel, 32);
    EXPECT_FALSE(completions_[0].completed);
    EXPECT_FALSE(audio_.isPlaying(32));
}

TEST_F(AudioTest, PlayingOverABusyChannelStopsTheOldSoundFirst) {
    play(0, on(3));
    play(100, on(3));
    ASSERT_EQ(completions_.size(), 1u);
    EXPECT_FALSE(completions_[0].completed);
    audio_.update(599);  // the new sound's length counts from its own start
    EXPECT_EQ(completions_.size(), 1u);
    audio_.update(601);
    ASSERT_EQ(completions_.size(), 2u);
    EXPECT_TRUE(completions_[1].completed);
}

TEST_F(AudioTest, FadeInRampsTheHeardVolumeNotTheSetOne) {
    audio_.setVolume(31, 0.8f);
    play(1000, on(31, -1, 500));
    EXPECT_FLOAT_EQ(audio_.volume(31), 0.8f);
    EXPECT_FLOAT_EQ(audio_.effectiveVolume(31, 1000), 0.0f);
    EXPECT_FLOAT_EQ(audio_.effectiveVolume(31, 1250), 0.4f);
    EXPECT_FLOAT_EQ(audio_.effectiveVolume(31, 1500), 0.8f);
    EXPECT_FLOAT_EQ(audio_.effectiveVolume(31, 9000), 0.8f);
    EXPECT_FLOAT_EQ(audio_.effectiveVolume(30, 1250), 0.0f);  // idle
}

TEST_F(AudioTest, VolumesArePerChannelAndClamped) {
    for (int channel = 1; channel <= Audio::kChannels; ++channel) {
        EXPECT_FLOAT_EQ(audio_.volume(channel), 1.0f);
    }
    audio_.setVolume(2, 0.7f);
    audio_.setVolume(3, 1.5f);
    audio_.setVolume(4, -1.0f);
    EXPECT_FLOAT_EQ(audio_.volume(1), 1.0f);
    EXPECT_FLOAT_EQ(audio_.volume(2), 0.7f);
    EXPECT_FLOAT_EQ(audio_.volume(3), 1.0f);
    EXPECT_FLOAT_EQ(audio_.volume(4), 0.0f);
    audio_.setVolume(0, 0.25f);
    EXPECT_FLOAT_EQ(audio_.volume(17), 0.25f);
    // The volume belongs to the channel and outlives what plays on it.
    play(0, on(2));
    audio_.update(1000);
    EXPECT_FLOAT_EQ(audio_.volume(2), 0.25f);
}

TEST_F(AudioTest, AnyChannelIsTheLowestFreeOneUntilAllAreBusy) {
    EXPECT_EQ(play(0, on(1)), 1);
    EXPECT_EQ(play(0, on(3)), 3);
    EXPECT_EQ(play(0), 2);
    EXPECT_EQ(play(0), 4);
    for (int channel = 5; channel <= Audio::kChannels; ++channel) EXPECT_EQ(play(0), channel);
    EXPECT_EQ(audio_.freeChannel(), 0);
    EXPECT_EQ(play(0), 0);
    EXPECT_TRUE(completions_.empty());  // nothing was pushed out
    EXPECT_EQ(audio_.play(0, sound_, on(33)), 0);
    EXPECT_EQ(audio_.play(0, nullptr), 0);

    audio_.stop(0);
    EXPECT_EQ(completions_.size(), 32u);
    EXPECT_EQ(audio_.freeChannel(), 1);
}

TEST_F(AudioTest, CallbacksMayPlayAndStopOtherSounds) {
    // Channel 1 ends and starts channel 2 and stops channel 3, in the same update.
    play(0, on(3, -1));
    audio_.play(0, sound_, on(1, [&](const AudioCompletion&) {
                    audio_.stop(3);
                    play(500, on(2));
                }));
    audio_.update(500);
    EXPECT_FALSE(audio_.isPlaying(1));
    EXPECT_TRUE(audio_.isPlaying(2));
    EXPECT_FALSE(audio_.isPlaying(3));
    ASSERT_EQ(completions_.size(), 1u);
    EXPECT_EQ(completions_[0].channel, 3);
    audio_.update(1000);
    EXPECT_EQ(completions_.size(), 2u);

    // A callback may also play again on its own channel.
    audio_.play(2000, sound_, on(7, [&](const AudioCompletion&) { play(2500, on(7)); }));
    audio_.update(2500);
    EXPECT_TRUE(audio_.isPlaying(7));
}

TEST_F(AudioTest, EachChannelEndsOnTimeWhateverEndsBeforeOrAfterIt) {
    play(0, on(1, 2));  // ends at 1500
    play(0, on(5));     // ends at 500
    // Ends at 750 and plays on channel 1, looked at before it, until 1250.
    audio_.play(250, sound_, on(9, [&](const AudioCompletion&) { play(750, on(1)); }));
    audio_.update(499);
    EXPECT_TRUE(completions_.empty());
    audio_.update(500);
    ASSERT_EQ(completions_.size(), 1u);
    EXPECT_EQ(completions_[0].channel, 5);
    audio_.update(750);  // channel 9 ends; its callback stops channel 1 by playing over it
    ASSERT_EQ(completions_.size(), 2u);
    EXPECT_EQ(completions_[1].channel, 1);
    EXPECT_FALSE(completions_[1].completed);
    audio_.update(1249);
    EXPECT_EQ(completions_.size(), 2u);
    audio_.update(1250);
    ASSERT_EQ(completions_.size(), 3u);
    EXPECT_EQ(completions_[2].channel, 1);
    EXPECT_TRUE(completions_[2].completed);
    // A stopped channel's end passes by without a second completion.
    play(2000, on(4));
    audio_.stop(4);
    audio_.update(3000);
    EXPECT_EQ(completions_.size(), 4u);
}

TEST_F(AudioTest, ReleaseStopsEveryChannelOfTheSoundAndOutlivesTheAudio) {
    play(0, on(4, -1));
    play(0, on(9, -1));
    std::weak_ptr<Sound> watch = sound_;
    audio_.release(sound_);
    EXPECT_EQ(sound_, nullptr);
    EXPECT_TRUE(watch.expired());  // the channels let go of it too
    EXPECT_EQ(completions_.size(), 2u);
    EXPECT_FALSE(audio_.isPlaying(4));
    EXPECT_FALSE(audio_.isPlaying(9));

    // A sound kept past its Audio still frees its chunk safely.
    SoundHandle kept;
    {
        Audio other(false);
        kept = other.load((dir_ / "half.wav").string(), "kept");
        ASSERT_TRUE(kept);
        other.play(0, kept, on(0, -1));
    }
    kept.reset();
}

// A tune is decoded once and shared, whether it was asked for at once or decoded beforehand on
// the worker; a file that cannot be decoded gives nothing either way.
TEST_F(AudioTest, SharedSoundsAreDecodedOnceWhetherPrefetchedOrNot) {
    const std::string half = (dir_ / "half.wav").string();
    test_util::writeSilentWav(dir_ / "quarter.wav", 22050, 250);
    const std::string quarter = (dir_ / "quarter.wav").string();
    std::ofstream(dir_ / "junk.wav") << "not a sound";
    {
        Worker worker;
        audio_.prefetch(worker, quarter, "sounds/quarter.wav");
        audio_.prefetch(worker, (dir_ / "junk.wav").string(), "junk");
        SoundHandle first = audio_.shared(half, "sounds/half.wav");
        ASSERT_TRUE(first);
        EXPECT_EQ(audio_.shared(half, "sounds/half.wav"), first);
        EXPECT_NE(first, sound_) << "load() decodes anew";
        SoundHandle prefetched = audio_.shared(quarter, "sounds/quarter.wav");
        ASSERT_TRUE(prefetched);
        EXPECT_NEAR(prefetched->lengthMs(), 250, 1);
        EXPECT_EQ(audio_.shared(quarter, "again"), prefetched);
        EXPECT_EQ(audio_.shared((dir_ / "junk.wav").string(), "junk"), nullptr);
    }
}

// A worker stopped before a prefetch ran leaves nobody waiting, and the sound is not lost: it is
// decoded when it is asked for.
TEST_F(AudioTest, APrefetchDroppedByAStoppedWorkerIsDecodedWhenAskedFor) {
    const std::string quarter = (dir_ / "quarter.wav").string();
    test_util::writeSilentWav(quarter, 22050, 250);
    Audio other(false);
    auto worker = std::make_unique<Worker>(1);
    // The worker's one thread is busy until the worker stops, so the prefetch never starts.
    auto busy = worker->post<int>([] {
        while (!Worker::stopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    });
    other.prefetch(*worker, quarter, "late");
    worker.reset();
    SoundHandle late = other.shared(quarter, "late");
    ASSERT_TRUE(late);
    EXPECT_NEAR(late->lengthMs(), 250, 1);
    EXPECT_EQ(other.shared(quarter, "again"), late) << "decoded once";
}

}  // namespace
}  // namespace engine
