// The whole game played without the mouse, once with the keyboard and once with a game controller
// (its buttons and stick as the script gives them): the menu's focus ring, the upgrade panel (one
// level bought), a run aimed, launched and boosted, a pause and its resume, the results, and back
// to the menu. Also the back key's places: it pauses a run, and Enter on the exit alert it opens
// answers No.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "e2e/game_e2e.h"
#include "e2e/menu_e2e.h"

namespace {

using namespace e2e::game;
using e2e::RunOptions;
using e2e::RunResult;
using e2e::Sandbox;
using nlohmann::json;

// How a way of playing says each thing the player does.
struct Pad {
    const char* name;
    std::string down, right, left, up, press, back, pause, hold;
    std::string turnUp, turnStop;  // lines without their frame
};

const Pad kKeyboard{"keyboard",   "key Down", "key Right", "key Left",    "key Up",   "key Return",
                    "key Escape", "key P",    "key Space", "key Up down", "key Up up"};
const Pad kController{"controller",  "button dpdown", "button dpright", "button dpleft",
                      "button dpup", "button a",      "button b",       "button start",
                      "button a",    "axis lefty -1", "axis lefty 0"};

std::string line(int frame, const std::string& what) {
    return std::to_string(frame) + " " + what + "\n";
}
// A press and its release in the next frame.
std::string press(int frame, const std::string& key) {
    return line(frame, key + " down") + line(frame + 1, key + " up");
}

constexpr int kGameFrom = 103;  // the run is set up by then
constexpr int kLaunch = 133, kBoostFrom = 140, kBoostTo = 150, kPause = 160, kResume = 180;

// From the menu to a run's results: the first arrow shows the ring on Start; Down and Right go to
// Upgrade, whose panel opens with the focus on the first row's plus; Enter buys a level of
// Bounce, Escape closes the panel; Left and Up come back to Start, and Enter starts a run. There
// the stem is turned up, grabbed, let go and the booster held; then a pause and a resume.
std::string playScript(const Pad& pad) {
    std::string s = press(5, pad.down) + press(8, pad.down) + press(11, pad.right) +
                    press(14, pad.press) + press(65, pad.press) + press(70, pad.back) +
                    press(95, pad.left) + press(98, pad.up) + press(101, pad.press);
    s += line(110, pad.turnUp) + line(120, pad.turnStop);
    s += line(127, pad.hold + " down") + line(kLaunch, pad.hold + " up");
    s += line(kBoostFrom, pad.hold + " down") + line(kBoostTo, pad.hold + " up");
    s += press(kPause, pad.pause) + press(kResume, pad.back);
    return s;
}

json levels(int bounce, int powerUpLeft) {
    return {{"bounce", bounce},
            {"energy", 0},
            {"gravity", 0},
            {"point", 0},
            {"power", 0},
            {"spore", 0},
            {"powerUpLeft", powerUpLeft}};
}

std::optional<int> runOverAt(const RunResult& result) {
    for (const json& t : result.trace) {
        if (t.value("isRunOver", false)) return t.value("frame", -1);
    }
    return std::nullopt;
}

TEST(KeyboardAndController, PlayTheMenuAnUpgradeARunWithABoostAPauseAndTheResults) {
    for (const Pad* pad : {&kKeyboard, &kController}) {
        SCOPED_TRACE(pad->name);
        Sandbox sandbox;
        sandbox.writeSettings(e2e::menu::menuSettings());
        ASSERT_TRUE(writeRecord(sandbox, levels(0, 3), "u"));
        const std::string script = playScript(*pad);

        // A first run finds the frame the run ends in; the same input gives the same frames.
        RunResult probe = sandbox.run({.script = script, .frames = 900, .trace = true});
        ASSERT_EQ(probe.status, 0) << probe.err;
        const std::optional<int> over = runOverAt(probe);
        ASSERT_TRUE(over) << "the run never ended";
        ASSERT_TRUE(writeRecord(sandbox, levels(0, 3), "u"));

        const int leave = *over + 10;
        RunResult result =
            sandbox.run({.script = script + press(leave, pad->back),
                         .frames = leave + 40,
                         .dumps = {13, 67, kPause + 3, kResume + 3, leave - 1, leave + 40},
                         .trace = true});
        ASSERT_EQ(result.status, 0) << result.err;

        // The ring is drawn around the focused control: Upgrade, before it is pressed.
        const json* ring = e2e::findByName(result.dump(13), "focusRing");
        const json* upgrade = e2e::findByName(result.dump(13), "btnUpgrade");
        ASSERT_TRUE(ring && upgrade);
        const auto p = e2e::menu::centreOf(*upgrade);
        const json& b = (*ring)["bounds"];
        EXPECT_TRUE(b[0] < p.x && p.x < b[2] && b[1] < p.y && p.y < b[3]) << b;

        // One level bought, and stored.
        EXPECT_EQ(e2e::menu::textIn(result.dump(67), "sceneUpgrade", "lblBouncePoint"), "1");
        EXPECT_EQ(e2e::menu::textIn(result.dump(67), "sceneUpgrade", "lblPowerUpLeft"), "2");

        // Aimed upwards, launched on the release, boosted while held.
        const json& aimed = traceAt(result, kLaunch - 1);
        EXPECT_EQ(aimed.value("scene", ""), "sceneGame");
        EXPECT_LT(aimed.value("launchAngle", 0.0), -5);
        EXPECT_FALSE(aimed.value("isLaunched", true));
        EXPECT_TRUE(traceAt(result, kLaunch + 1).value("isLaunched", false));
        EXPECT_TRUE(traceAt(result, kBoostFrom + 2).value("isBoosting", false));
        EXPECT_FALSE(traceAt(result, kBoostTo + 2).value("isBoosting", true));
        EXPECT_LT(traceAt(result, kBoostTo + 2).value("gauge", 999.0),
                  traceAt(result, kBoostFrom).value("gauge", 0.0));

        // Paused: the dialog is up and the rock stands still; resumed: it flies on.
        EXPECT_TRUE(visibleIn(result.dump(kPause + 3), "pauseDialog"));
        EXPECT_TRUE(visibleIn(result.dump(kPause + 3), "btnResume"));
        EXPECT_EQ(traceAt(result, kPause + 5).value("rockX", 0.0),
                  traceAt(result, kPause + 15).value("rockX", 1.0));
        EXPECT_FALSE(visibleIn(result.dump(kResume + 3), "pauseDialog"));

        // The results, then back to the menu as Quit goes.
        EXPECT_TRUE(visibleIn(result.dump(leave - 1), "pauseDialog"));
        EXPECT_FALSE(visibleIn(result.dump(leave - 1), "btnResume"));
        EXPECT_EQ(result.dump(leave + 40).value("scene", ""), "sceneMenu");
        EXPECT_TRUE(result.dump(leave + 40).value("alerts", json::array()).empty());
        EXPECT_EQ(readRecord(sandbox, "u").value_or(json{}).value("bounce", -1), 1);
    }
}

// Escape in a run opens the pause dialog, never the exit alert; in the menu it opens the exit
// alert, whose focus starts on No, so that Enter closes it and the game goes on.
TEST(KeyboardAndController, BackPausesARunAndEnterOnTheExitAlertDoesNotQuit) {
    Sandbox sandbox;
    RunResult inRun = sandbox.run({.script = press(20, "key Escape"),
                                   .frames = 30,
                                   .dumps = {25},
                                   .extraArgs = {"--start-scene", "sceneGame"}});
    ASSERT_EQ(inRun.status, 0) << inRun.err;
    EXPECT_TRUE(visibleIn(inRun.dump(25), "pauseDialog"));
    EXPECT_TRUE(inRun.dump(25).value("alerts", json::array()).empty());

    for (const Pad* pad : {&kKeyboard, &kController}) {
        SCOPED_TRACE(pad->name);
        RunResult menu = sandbox.run({.script = press(5, pad->back) + press(10, pad->press),
                                      .frames = 20,
                                      .dumps = {8, 20}});
        ASSERT_EQ(menu.status, 0) << menu.err;
        ASSERT_EQ(menu.dump(8).value("alerts", json::array()).size(), 1u);
        ASSERT_EQ(menu.dumps.count(20), 1u) << "Enter on the exit alert quit the game";
        EXPECT_TRUE(menu.dump(20).value("alerts", json::array()).empty());
        EXPECT_EQ(menu.dump(20).value("scene", ""), "sceneMenu");
    }
}

}  // namespace

namespace {

// A new player's card closes by the keys too: Enter presses OK, and Right then Enter presses
// Skip.
TEST(KeyboardAndController, TutorialCardsAnswerOkAndSkipByTheKeys) {
    for (const std::string& keys :
         {press(12, "key Return"),
          press(12, "key Right") + press(14, "key Right") + press(16, "key Return")}) {
        Sandbox sandbox;
        RunOptions options = gameRun(keys, 30);
        options.firstRun = true;
        RunResult result = sandbox.run(options);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(traceAt(result, 10).value("tutorialCard", ""), "tutorialTapAndAim");
        EXPECT_EQ(traceAt(result, 25).value("tutorialCard", "?"), "");
    }
}

}  // namespace
