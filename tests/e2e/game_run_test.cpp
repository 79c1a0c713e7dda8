// One run of "sceneGame" through the real executable, headless and scripted: the launch, the
// end of a run and its results, pause, restart, the booster, the course, the records and replay.
#include <gtest/gtest.h>

#include <cmath>

#include "e2e/game_e2e.h"

namespace {

using namespace e2e::game;
using e2e::RunResult;
using e2e::Sandbox;
using nlohmann::json;

// A probe run of a waiting rock, whose trace tells where the power marker stands when.
RunResult probe(Sandbox& sandbox, int frames, std::string script = {}) {
    return sandbox.run(gameRun(std::move(script), frames));
}

// A probe over 60 frames, and the first frame from 30 on whose end the marker stands at full
// power.
struct FullPower {
    RunResult waiting;
    std::optional<int> frame;
};

FullPower probeFullPower(Sandbox& sandbox) {
    RunResult waiting = probe(sandbox, 60);
    const std::optional<int> frame = frameWithMarker(waiting, 171, 30);
    return {std::move(waiting), frame};
}

// A tap on the pause button in frame 10 (empty when it is not there), and the dump of frame 11
// with the pause dialog open; the dialog's buttons stand where they stand in every run.
struct Paused {
    std::string script;
    json dump;
};

Paused pauseInFrameTen(Sandbox& sandbox) {
    const std::vector<std::string> start = {"--start-scene", "sceneGame"};
    auto look = sandbox.run({.frames = 6, .dumps = {5}, .extraArgs = start});
    const std::string pause = tapOn(look.dump(5), "PAUSER", 10);
    auto paused = sandbox.run({.script = pause, .frames = 12, .dumps = {11}, .extraArgs = start});
    return {pause, paused.dump(11)};
}

TEST(GameRun, ALaunchWithoutDragGoesStraightRightAndEndsInTheResults) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    auto [waiting, full] = probeFullPower(sandbox);
    ASSERT_EQ(waiting.status, 0) << waiting.err;
    ASSERT_TRUE(full);
    const int launch = *full + 1;

    auto options = gameRun(releaseAt(launch), launch + 400);
    auto result = sandbox.run(options);
    ASSERT_EQ(result.status, 0) << result.err;
    const json& at = traceAt(result, launch);
    EXPECT_TRUE(at.value("isLaunched", false));
    EXPECT_EQ(at.value("launchAngle", -1.0), 0);
    const json& after = traceAt(result, launch + 1);
    EXPECT_GT(after.value("rockVX", 0.0), 1000);
    EXPECT_LT(std::abs(after.value("rockVY", 1e9)), 30);  // gravity alone, no vertical force

    auto over = firstFrame(result, "isRunOver");
    ASSERT_TRUE(over);
    // The results of the same run, dumped after its end.
    options.dumps = {*over + 2};
    result = sandbox.run(options);
    const json& dump = result.dump(*over + 2);
    EXPECT_TRUE(visibleIn(dump, "pauseDialog"));
    for (const char* shown : {"btnRestart", "btnQuit"}) {
        EXPECT_TRUE(visibleIn(dump, shown)) << shown;
    }
    EXPECT_FALSE(visibleIn(dump, "btnResume"));
    EXPECT_FALSE(visibleIn(dump, "btnShare")) << "nothing to share through on a default install";
    EXPECT_EQ(textOf(dump, "dialogScoreText"), textOf(dump, "currentScoreText"));
    const double score = traceAt(result, *over).value("score", 0.0);
    EXPECT_EQ(textOf(dump, "currentScoreText"),
              std::to_string(static_cast<int>(std::floor(score + 0.5))));
}

// The dropped rock rolls a little way down the stem's slope before it rests. A release without
// power ends the run in the first frame after the launch, and the score shown (HUD, results
// dialog) and stored is the distance of where it rests: round((rest x - 115) / 10).
TEST(GameRun, AReleaseAtOffsetZeroOnARestingRockEndsTheRunInTheFirstFrameAfter) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    auto waiting = probe(sandbox, 260);
    auto zero = frameWithMarker(waiting, 0, 200);
    ASSERT_TRUE(zero);
    const int launch = *zero + 1;
    auto options = gameRun(releaseAt(launch), launch + 3);
    options.dumps = {launch + 1, launch + 2};
    auto result = sandbox.run(options);
    ASSERT_EQ(result.status, 0) << result.err;
    const json& at = traceAt(result, launch);
    EXPECT_TRUE(at.value("isLaunched", false));
    EXPECT_FALSE(at.value("isRunOver", true));
    EXPECT_TRUE(traceAt(result, launch + 1).value("isRunOver", false));

    const double restX = traceAt(result, launch - 1).value("rockX", 0.0);
    EXPECT_NEAR(traceAt(result, launch + 1).value("rockX", 0.0), restX, 0.5);  // still at rest
    const int64_t shown = static_cast<int64_t>(std::floor((restX - 115) / 10 + 0.5));
    for (int frame : {launch + 1, launch + 2}) {
        const json& dump = result.dump(frame);
        EXPECT_EQ(textOf(dump, "currentScoreText"), std::to_string(shown)) << frame;
        EXPECT_EQ(textOf(dump, "dialogScoreText"), std::to_string(shown)) << frame;
        EXPECT_TRUE(visibleIn(dump, "btnQuit")) << frame;
    }
    auto best = readRecord(sandbox, "a");
    ASSERT_TRUE(best);
    EXPECT_EQ((*best)["highScoreX"], shown);
}

TEST(GameRun, PauseBeforeTheLaunchHidesThePowerBarAndResumeBringsItBack) {
    Sandbox sandbox;
    const auto [pause, pausedDump] = pauseInFrameTen(sandbox);
    ASSERT_FALSE(pause.empty());
    const std::string resume = tapOn(pausedDump, "btnResume", 14);
    ASSERT_FALSE(resume.empty());

    auto result = sandbox.run({.script = pause + resume,
                               .frames = 16,
                               .dumps = {9, 11, 15},
                               .extraArgs = {"--start-scene", "sceneGame"}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(visibleIn(result.dump(9), "powerBarGroup"));
    EXPECT_FALSE(visibleIn(result.dump(9), "pauseDialog"));
    EXPECT_FALSE(visibleIn(result.dump(11), "powerBarGroup"));
    EXPECT_TRUE(visibleIn(result.dump(11), "pauseDialog"));
    EXPECT_TRUE(visibleIn(result.dump(11), "btnResume"));
    EXPECT_FALSE(visibleIn(result.dump(11), "btnShare"));
    EXPECT_TRUE(visibleIn(result.dump(15), "powerBarGroup"));
    EXPECT_FALSE(visibleIn(result.dump(15), "pauseDialog"));
}

TEST(GameRun, RestartFromThePauseCountsARunAndFromTheResultsDoesNot) {
    Sandbox sandbox;
    const auto [pause, pausedDump] = pauseInFrameTen(sandbox);
    std::string script = pause + tapOn(pausedDump, "btnRestart", 12);

    // The second run: launched at full power once its marker is at the end.
    auto second = probe(sandbox, 80, script);
    EXPECT_EQ(traceAt(second, 11).value("playCounter", -1), 0);
    EXPECT_EQ(traceAt(second, 20).value("playCounter", -1), 1);
    auto full = frameWithMarker(second, 171, 40);
    ASSERT_TRUE(full);
    script += releaseAt(*full + 1);
    auto flown = probe(sandbox, *full + 400, script);
    auto over = firstFrame(flown, "isRunOver");
    ASSERT_TRUE(over);
    EXPECT_EQ(traceAt(flown, *over).value("playCounter", -1), 2);

    script += tapOn(pausedDump, "btnRestart", *over + 20);
    auto third = probe(sandbox, *over + 40, script);
    const json& fresh = traceAt(third, *over + 30);
    EXPECT_FALSE(fresh.value("isLaunched", true));
    EXPECT_EQ(fresh.value("playCounter", -1), 2);
}

TEST(GameRun, AFullGaugeLastsFiftyBoosterStepsAtEnergyZero) {
    Sandbox sandbox;
    auto full = probeFullPower(sandbox).frame;
    ASSERT_TRUE(full);
    const int launch = *full + 1;
    auto result = sandbox.run(
        gameRun(releaseAt(launch) + touchAt(launch + 2, "began", 270, 400, 1), launch + 80));
    ASSERT_EQ(result.status, 0) << result.err;
    // Every frame takes one or two whole steps of 132 / 50 off the gauge.
    const double step = 132.0 / 50;
    double gauge = 132, steps = 0;
    int emptyAt = 0;
    for (int frame = launch + 2; frame < launch + 80 && !emptyAt; ++frame) {
        const double now = traceAt(result, frame).value("gauge", -1.0);
        const double taken = (gauge - now) / step;
        EXPECT_NEAR(taken, std::round(taken), 1e-3) << "frame " << frame;
        EXPECT_LE(taken, 2.001) << "frame " << frame;
        steps += taken;
        gauge = now;
        if (now == 0) emptyAt = frame;
    }
    ASSERT_GT(emptyAt, 0);
    EXPECT_NEAR(steps, 50, 1e-3);
    // Fifty steps of 25 ms are 37.5 frames.
    EXPECT_NEAR(emptyAt - (launch + 2), 37.5, 1.5);
    EXPECT_TRUE(traceAt(result, emptyAt - 1).value("isBoosting", false));
    EXPECT_FALSE(traceAt(result, emptyAt + 2).value("isBoosting", true));
}

TEST(GameRun, TheSameSeedAndScriptGiveIdenticalTraces) {
    Sandbox a, b;
    const std::string script = touchAt(40, "began", 330, 785) + touchAt(42, "moved", 330, 770) +
                               touchAt(44, "moved", 330, 740) + touchAt(47, "ended", 330, 740) +
                               touchAt(60, "began", 270, 400, 1) +
                               touchAt(100, "ended", 270, 400, 1);
    auto first = a.run(gameRun(script, 300));
    auto second = b.run(gameRun(script, 300));
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(first.trace.size(), 300u);
    EXPECT_EQ(first.trace, second.trace);
    EXPECT_TRUE(traceAt(first, 47).value("isLaunched", false));
    EXPECT_LT(traceAt(first, 47).value("launchAngle", 0.0), 0);
}

// Leaving mid-flight stores nothing: only a finished run writes its records.
TEST(GameRun, QuittingMidFlightLeavesNoRecord) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    auto full = probeFullPower(sandbox).frame;
    ASSERT_TRUE(full);
    auto result =
        sandbox.run(gameRun(releaseAt(*full + 1) + std::to_string(*full + 20) + " quit\n", 200));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(std::filesystem::exists(sandbox.dataDir() / "u"));
    EXPECT_FALSE(std::filesystem::exists(sandbox.dataDir() / "a"));
}

TEST(GameRun, QuitFromThePauseLeavesForTheMenuWithoutARecord) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    const std::vector<std::string> start = {"--start-scene", "sceneGame"};
    const auto [pause, pausedDump] = pauseInFrameTen(sandbox);
    const std::string quit = tapOn(pausedDump, "btnQuit", 14);
    ASSERT_FALSE(quit.empty());
    auto result =
        sandbox.run({.script = pause + quit, .frames = 20, .dumps = {19}, .extraArgs = start});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.dump(19).value("scene", ""), "sceneMenu");
    EXPECT_EQ(e2e::findByName(result.dump(19), "stone"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(sandbox.dataDir() / "u"));
    EXPECT_FALSE(std::filesystem::exists(sandbox.dataDir() / "a"));
}

}  // namespace
