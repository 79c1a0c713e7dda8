// The two tunes as a player hears them when the menu and a run follow each other quickly: an old
// fade-out never silences the music that came after it.
#include <gtest/gtest.h>

#include "e2e/e2e_util.h"
#include "e2e/game_e2e.h"

namespace {

using e2e::game::tapOn;
using nlohmann::json;

json channel(const json& dump, int number) {
    return dump.value("audio", json::array()).at(number - 1);
}

// Start a run from the menu at frame 3, pause it at 10 and quit at 14: the run lasts about 0.35 s,
// while the menu's music is still fading out. The taps are found by looking first.
std::string startPauseQuit(e2e::Sandbox& sandbox) {
    std::string script = "3 tap 270 430\n";
    auto look = sandbox.run({.script = script, .frames = 9, .dumps = {9}});
    script += tapOn(look.dump(9), "PAUSER", 10);
    auto paused = sandbox.run({.script = script, .frames = 13, .dumps = {13}});
    const std::string quit = tapOn(paused.dump(13), "btnQuit", 14);
    return quit.empty() ? std::string() : script + quit;
}

TEST(Music, QuittingARunThatJustBeganLeavesTheMenuMusicPlaying) {
    e2e::Sandbox sandbox;
    const std::string script = startPauseQuit(sandbox);
    ASSERT_FALSE(script.empty());
    // The old menu's fade would have ended by frame 25; the next run starts at frame 60.
    auto result =
        sandbox.run({.script = script + "60 tap 270 430\n", .frames = 59, .dumps = {15, 59}});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(result.dump(15).value("scene", ""), "sceneMenu");
    const json menu = channel(result.dump(59), 32);
    EXPECT_TRUE(menu.value("playing", false));
    EXPECT_EQ(menu.value("file", json()), "sounds/backsound00.mp3");
    EXPECT_EQ(menu.value("volume", 0.0), 1.0);
}

TEST(Music, ARunStartedJustAfterQuittingKeepsItsMusic) {
    e2e::Sandbox sandbox;
    const std::string script = startPauseQuit(sandbox);
    ASSERT_FALSE(script.empty());
    // The next run starts 0.1 s after the quit, while the old run's music still fades.
    auto result =
        sandbox.run({.script = script + "17 tap 270 430\n", .frames = 70, .dumps = {20, 70}});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(result.dump(20).value("scene", ""), "sceneGame");
    const json game = channel(result.dump(70), 31);
    EXPECT_TRUE(game.value("playing", false));
    EXPECT_EQ(game.value("file", json()), "sounds/backsound01.mp3");
    EXPECT_EQ(game.value("volume", 0.0), 1.0) << "the volume from before the old fade";
}

}  // namespace
