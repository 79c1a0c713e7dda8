// The menu as a player meets it: its start button leads into a run.
#include <gtest/gtest.h>

#include "e2e/e2e_util.h"
#include "e2e/game_e2e.h"

namespace {

using nlohmann::json;

TEST(Menu, StartGameEntersARunAndAMissedTapDoesNot) {
    e2e::Sandbox sandbox;
    auto result = sandbox.run(
        {.script = "5 tap 40 600\n10 tap 270 430\n", .frames = 40, .dumps = {8, 9, 40}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.dump(8).value("scene", ""), "sceneMenu") << "a tap beside the button";
    const json* button = e2e::findByName(result.dump(9), "btnStartGame");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->value("visible", false));
    EXPECT_EQ(result.dump(40).value("scene", ""), "sceneGame");
}

json channel(const json& dump, int number) {
    return dump.value("audio", json::array()).at(number - 1);
}

TEST(Menu, PlaysItsMusicOnChannel32AndFadesItOutWhenARunStarts) {
    e2e::Sandbox sandbox;
    auto result = sandbox.run({.script = "10 tap 270 430\n", .frames = 60, .dumps = {5, 60}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(channel(result.dump(5), 32).value("file", json()), "sounds/backsound00.mp3");
    EXPECT_EQ(channel(result.dump(5), 32).value("volume", 0.0), 1.0);
    EXPECT_FALSE(channel(result.dump(60), 32).value("playing", true)) << "faded out with the menu";
    EXPECT_EQ(channel(result.dump(60), 32).value("volume", 0.0), 1.0) << "ready for the next";
}

TEST(Menu, WithTheSoundOffTheMusicRunsSilently) {
    e2e::Sandbox sandbox;
    sandbox.writeSettings(e2e::game::baseSettings());
    ASSERT_TRUE(e2e::game::writeRecord(sandbox, {{"sound", false}, {"tutorial", true}}, "pref"));
    auto result = sandbox.run({.frames = 30, .dumps = {30}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(channel(result.dump(30), 32).value("playing", false));
    EXPECT_EQ(channel(result.dump(30), 32).value("volume", 1.0), 0.0);
}

}  // namespace
