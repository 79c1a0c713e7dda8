#include "shell/music.h"

#include <gtest/gtest.h>

#include "shell/headless_app.h"
#include "shell/storage.h"

namespace {

class MusicTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(h.ok);
        h.writeWav("sounds/tune.wav", 1000);
    }
    void setSound(bool on) { preferences.settings["sound"] = on; }
    engine::Audio& audio() { return h.app->audio(); }

    shell_test::HeadlessApp h;
    shell::Storage storage{h.dir.path(), "dev", "key", "cloud"};
    shell::Preferences preferences{storage};
};

TEST_F(MusicTest, WithSoundOnItFadesInToTheChannelsOwnVolumeAndLoops) {
    setSound(true);
    audio().setVolume(31, 0.6f);
    auto music = shell::loadAndPlayBacksound(*h.app, preferences, "sounds/tune.wav", 31);
    ASSERT_TRUE(music->soundFile);
    EXPECT_EQ(music->channel, 31);
    EXPECT_TRUE(audio().isPlaying(31));
    EXPECT_FLOAT_EQ(audio().volume(31), 0.6f);
    EXPECT_EQ(audio().soundOn(31), music->soundFile.get());
    h.runUntil(3500);  // three and a half passes of a one-second tune
    EXPECT_TRUE(audio().isPlaying(31));
    EXPECT_FLOAT_EQ(audio().volume(31), 0.6f);
}

TEST_F(MusicTest, WithSoundOffItRunsSilentlyAndStopsAtOnce) {
    setSound(false);
    auto music = shell::loadAndPlayBacksound(*h.app, preferences, "sounds/tune.wav", 32);
    EXPECT_TRUE(audio().isPlaying(32));
    EXPECT_FLOAT_EQ(audio().volume(32), 0);
    h.runUntil(2000);
    EXPECT_TRUE(audio().isPlaying(32));

    shell::destroySoundWithFadeOut(*h.app, music);
    EXPECT_FALSE(audio().isPlaying(32));
    EXPECT_FLOAT_EQ(audio().volume(32), 0);
    EXPECT_EQ(music->channel, 0);
    EXPECT_FALSE(music->soundFile);
}

TEST_F(MusicTest, FadingOutFromFullVolumeStopsWithinSevenTicks) {
    setSound(true);
    audio().setVolume(32, 1);
    auto music = shell::loadAndPlayBacksound(*h.app, preferences, "sounds/tune.wav", 32);
    h.runUntil(1000);
    const double start = h.app->nowMs();
    shell::destroySoundWithFadeOut(*h.app, music);
    music.reset();  // the fade keeps what it needs

    // 0.8, 0.6, 0.4, 0.2 and 0 on the first five ticks; stopped on the sixth.
    h.runUntil(start + 2 * 105 + 1);
    EXPECT_NEAR(audio().volume(32), 0.6, 1e-4);
    EXPECT_TRUE(audio().isPlaying(32));
    h.runUntil(start + 5 * 105 + 1);
    EXPECT_NEAR(audio().volume(32), 0, 1e-4);
    EXPECT_TRUE(audio().isPlaying(32));
    h.runUntil(start + 7 * 105 + 1);
    EXPECT_FALSE(audio().isPlaying(32));
    EXPECT_FLOAT_EQ(audio().volume(32), 1);
    // The timer is gone: the channel stays as it was left.
    const size_t timers = h.app->timers().active();
    h.runUntil(start + 2000);
    EXPECT_EQ(h.app->timers().active(), timers);
    EXPECT_FLOAT_EQ(audio().volume(32), 1);
}

TEST_F(MusicTest, AMissingFileGivesAHandleThatFadesToNothing) {
    setSound(true);
    auto music = shell::loadAndPlayBacksound(*h.app, preferences, "sounds/none.wav", 31);
    EXPECT_FALSE(music->soundFile);
    EXPECT_FALSE(audio().isPlaying(31));
    shell::destroySoundWithFadeOut(*h.app, music);
    shell::destroySoundWithFadeOut(*h.app, nullptr);
    h.runUntil(1000);
    EXPECT_FLOAT_EQ(audio().volume(31), 1);
}

// A music started on a channel while an old one still fades there: quitting to the menu just
// after a run began (the menu sets its channel's volume itself), or starting a run just after
// quitting (the game leaves its channel's volume alone).
TEST_F(MusicTest, ANewMusicOnAFadingChannelEndsTheOldFadeAndPlaysOn) {
    for (const bool callerSetsVolume : {true, false}) {
        SCOPED_TRACE(callerSetsVolume ? "the caller sets the volume" : "the channel's own volume");
        setSound(true);
        audio().setVolume(32, 1);
        const size_t timers = h.app->timers().active();
        auto old = shell::loadAndPlayBacksound(*h.app, preferences, "sounds/tune.wav", 32);
        h.runUntil(h.app->nowMs() + 600);
        shell::destroySoundWithFadeOut(*h.app, old);
        h.runUntil(h.app->nowMs() + 250);  // two ticks: at 0.6
        ASSERT_NEAR(audio().volume(32), 0.6, 1e-4);

        auto fresh = shell::loadAndPlayBacksound(*h.app, preferences, "sounds/tune.wav", 32);
        if (callerSetsVolume) audio().setVolume(32, 1);
        EXPECT_EQ(old->channel, 0) << "the old handle is done";
        EXPECT_EQ(h.app->timers().active(), timers) << "and its fade with it";
        EXPECT_FLOAT_EQ(audio().volume(32), 1) << "the channel's volume from before the fade";
        h.runUntil(h.app->nowMs() + 2000);
        EXPECT_TRUE(audio().isPlaying(32));
        EXPECT_EQ(audio().soundOn(32), fresh->soundFile.get());
        EXPECT_FLOAT_EQ(audio().volume(32), 1);
        EXPECT_EQ(fresh->channel, 32);
        shell::destroySoundWithFadeOut(*h.app, fresh);
        h.runUntil(h.app->nowMs() + 1000);
        EXPECT_FALSE(audio().isPlaying(32));
    }
}

TEST_F(MusicTest, LettingGoOfOneHandleNeverStopsAnotherPlaybackOfTheSameTune) {
    setSound(true);
    auto game = shell::loadAndPlayBacksound(*h.app, preferences, "sounds/tune.wav", 31);
    auto menu = shell::loadAndPlayBacksound(*h.app, preferences, "sounds/tune.wav", 32);
    ASSERT_TRUE(game->soundFile);
    EXPECT_EQ(game->soundFile, menu->soundFile) << "one decoded tune, shared";

    shell::destroySoundWithFadeOut(*h.app, game);
    h.runUntil(h.app->nowMs() + 1000);
    EXPECT_FALSE(audio().isPlaying(31));
    EXPECT_TRUE(audio().isPlaying(32));
    menu.reset();  // a handle dropped without a fade leaves its music playing
    h.runUntil(h.app->nowMs() + 500);
    EXPECT_TRUE(audio().isPlaying(32));
    // A new music over it replaces it without a word from the old one.
    auto next = shell::loadAndPlayBacksound(*h.app, preferences, "sounds/tune.wav", 32);
    EXPECT_EQ(audio().soundOn(32), next->soundFile.get());
}

}  // namespace
