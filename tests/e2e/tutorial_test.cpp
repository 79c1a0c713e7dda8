// The first-run tutorial through the real executable: one card before the first launch with the
// rock and the stem in view, hints that hold nothing while the run goes on, the seen cards kept
// at once across starts, Skip, and the upgrade screen's hint.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "e2e/game_e2e.h"
#include "e2e/menu_e2e.h"

namespace {

using namespace e2e::game;
using e2e::RunResult;
using e2e::Sandbox;
using nlohmann::json;

// A new player's run from "sceneGame".
e2e::RunOptions firstRun(std::string script, int frames, std::vector<int> dumps = {}) {
    e2e::RunOptions options = gameRun(std::move(script), frames);
    options.dumps = std::move(dumps);
    options.firstRun = true;
    return options;
}

std::string cardAt(const RunResult& result, int frame) {
    return traceAt(result, frame).value("tutorialCard", std::string("(no frame)"));
}

std::string hintAt(const RunResult& result, int frame) {
    return traceAt(result, frame).value("tutorialHint", std::string("(no frame)"));
}

double valueAt(const RunResult& result, int frame, const char* key) {
    return traceAt(result, frame).value(key, -1.0);
}

// The frames at which the hint was up.
std::vector<int> framesOf(const RunResult& result, const std::string& hint) {
    std::vector<int> frames;
    for (const json& line : result.trace)
        if (line.value("tutorialHint", std::string()) == hint) frames.push_back(line["frame"]);
    return frames;
}

struct Box {
    double left, top, right, bottom;
    bool overlaps(const Box& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
};

Box boxOf(const json& object) {
    const auto& b = object["bounds"];
    return {b[0].get<double>(), b[1].get<double>(), b[2].get<double>(), b[3].get<double>()};
}

Box boxOf(const json& dump, const std::string& name) {
    const json* object = e2e::findByName(dump, name);
    if (!object) {
        ADD_FAILURE() << "no " << name;
        return {};
    }
    return boxOf(*object);
}

// The bounds of the visible members of a card or hint (its cover left out).
Box shownPartsOf(const json& dump, const std::string& group) {
    const json* g = e2e::findByName(dump, group);
    if (!g) {
        ADD_FAILURE() << "no " << group;
        return {};
    }
    Box all{1e9, 1e9, -1e9, -1e9};
    for (const json& child : (*g)["children"]) {
        if (child.value("name", "") == "tutorialCover" || !child.value("visible", false)) continue;
        const Box b = boxOf(child);
        all = {std::min(all.left, b.left), std::min(all.top, b.top), std::max(all.right, b.right),
               std::max(all.bottom, b.bottom)};
    }
    return all;
}

// A new player's screen under the first card: where its buttons and the pause icon are.
const json& probe() {
    static const json dump = [] {
        Sandbox sandbox;
        sandbox.writeSettings(baseSettings());
        return sandbox.run(firstRun("", 6, {5})).dump(5);
    }();
    return dump;
}

std::string okAt(int frame) {
    return tapOn(probe(), "btnTutorialOK", frame);
}

// OK at 10; the stem grabbed at 30, dragged and let go at 40; a finger on the screen from 48 on.
std::string firstFlight() {
    return okAt(10) + touchAt(30, "began", 330, 785) + touchAt(31, "moved", 300, 760) +
           touchAt(32, "moved", 290, 740) + touchAt(40, "ended", 290, 740) +
           touchAt(48, "began", 270, 400, 1);
}

TEST(Tutorial, OneCardBeforeTheLaunchThenHintsThatHoldNothing) {
    ASSERT_FALSE(okAt(10).empty());
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    const std::string pause = tapOn(probe(), "PAUSER", 5);
    ASSERT_FALSE(pause.empty());
    const RunResult run = sandbox.run(firstRun(firstFlight() + pause, 250, {8, 36, 60}));
    ASSERT_EQ(run.status, 0) << run.err;

    // Aiming begins with the one card, over a cover that takes every touch (the pause icon
    // included); the card stands above the rock and the stem, which stay in view, and the rock
    // settles on the launcher meanwhile.
    // It comes up a moment after aiming begins (the fourth frame), in a frame of its own.
    for (int frame = 1; frame < 4; ++frame) EXPECT_EQ(cardAt(run, frame), "") << frame;
    for (int frame = 4; frame < 10; ++frame) EXPECT_EQ(cardAt(run, frame), "tutorialTapAndAim");
    const json& held = run.dump(8);
    for (const char* shown : {"tutorialCover", "tutorialAnimation", "tutorialCaption",
                              "btnTutorialOK", "btnTutorialSkip"})
        EXPECT_TRUE(visibleIn(held, shown)) << shown;
    EXPECT_FALSE(visibleIn(held, "pauseDialog")) << "the pause icon is under the cover";
    const Box card = shownPartsOf(held, "tutorialTapAndAim");
    for (const char* below : {"launcherStem", "stone", "powerBarGroup"})
        EXPECT_LT(card.bottom, boxOf(held, below).top) << below;
    EXPECT_NE(valueAt(run, 9, "rockY"), valueAt(run, 1, "rockY")) << "the rock is not held";
    EXPECT_EQ(cardAt(run, 10), "");

    // Dragging the stem brings the hint, which holds nothing; the launch takes it away.
    EXPECT_TRUE(visibleIn(run.dump(36), "tutorialReleaseToLaunch"));
    EXPECT_EQ(e2e::findByName(run.dump(36), "btnTutorialOK"), nullptr);
    EXPECT_NE(valueAt(run, 36, "powerOffset"), valueAt(run, 35, "powerOffset"));
    EXPECT_TRUE(traceAt(run, 40).value("isLaunched", false));
    EXPECT_EQ(hintAt(run, 41), "");

    // Just after the launch the booster's hint, for about three seconds, small and near the top,
    // clear of the rock and the score panel; the flight goes on under it and a finger boosts.
    const std::vector<int> tap = framesOf(run, "tutorialTapTheScreen");
    ASSERT_FALSE(tap.empty());
    EXPECT_LE(tap.front(), 48);
    EXPECT_NEAR(static_cast<double>(tap.size()), 90, 1);
    EXPECT_EQ(tap.back() - tap.front() + 1, static_cast<int>(tap.size())) << "one stretch";
    for (int frame = tap.front() + 1; frame <= tap.back(); ++frame) {
        EXPECT_GT(valueAt(run, frame, "rockX"), valueAt(run, frame - 1, "rockX")) << frame;
        EXPECT_EQ(cardAt(run, frame), "") << frame;
    }
    EXPECT_TRUE(traceAt(run, 50).value("isBoosting", false)) << "a finger boosts under the hint";
    const json& flying = run.dump(60);
    for (const char* part : {"tutorialAnimation", "tutorialCaption"}) {
        const json* shown = e2e::menu::findIn(flying, "tutorialTapTheScreen", part);
        ASSERT_NE(shown, nullptr) << part;
        const Box b = boxOf(*shown);
        for (const char* clear : {"stone", "scorePanel", "boosterGaugeFrame", "PAUSER"})
            EXPECT_FALSE(b.overlaps(boxOf(flying, clear))) << part << " over " << clear;
        EXPECT_LT(b.bottom, 400) << part << " near the top";
        EXPECT_LT(b.bottom - b.top, 200) << part << " small";
    }

    // The first boost's hint comes next, once the booster's has gone: one at a time.
    const std::vector<int> energy = framesOf(run, "tutorialEnergyWillBe");
    ASSERT_FALSE(energy.empty());
    EXPECT_GT(energy.front(), tap.back());
    EXPECT_LE(energy.front(), tap.back() + 2);

    // Each card seen is stored as it shows; the tutorial is still on.
    const auto seen = readRecord(sandbox, "seen");
    ASSERT_TRUE(seen);
    for (const char* card : {"tutorialTapAndAim", "tutorialReleaseToLaunch", "tutorialTapTheScreen",
                             "tutorialEnergyWillBe"})
        EXPECT_EQ(seen->value(card, false), true) << card;
    EXPECT_FALSE(seen->contains("tutorialThePowerOf"));
}

// A hint waits while the run is paused: none comes up over the pause dialog, the one up is hidden
// under it, and neither ages meanwhile.
TEST(Tutorial, AHintWaitsWhileTheRunIsPaused) {
    // The stem grabbed at 30 and let go at 40; paused at 42 and at 120, resumed at 80 and at 150.
    const std::string flight = okAt(10) + touchAt(30, "began", 330, 785) +
                               touchAt(31, "moved", 300, 760) + touchAt(32, "moved", 290, 740) +
                               touchAt(40, "ended", 290, 740);
    const std::string pauseAt42 = tapOn(probe(), "PAUSER", 42);
    ASSERT_FALSE(pauseAt42.empty());
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    const RunResult paused = sandbox.run(firstRun(flight + pauseAt42, 50, {50}));
    ASSERT_EQ(paused.status, 0) << paused.err;
    auto resumeAt = [&](int frame) { return tapOn(paused.dump(50), "btnResume", frame); };
    ASSERT_FALSE(resumeAt(80).empty());

    Sandbox fresh;
    fresh.writeSettings(baseSettings());
    const RunResult run = fresh.run(
        firstRun(flight + pauseAt42 + resumeAt(80) + tapOn(probe(), "PAUSER", 120) + resumeAt(150),
                 260, {60, 130}));
    ASSERT_EQ(run.status, 0) << run.err;
    for (const json* dump : {&run.dump(60), &run.dump(130)}) {
        EXPECT_TRUE(visibleIn(*dump, "pauseDialog"));
        const json* tutorial = e2e::findByName(*dump, "tutorial");
        ASSERT_NE(tutorial, nullptr);
        EXPECT_FALSE(tutorial->value("visible", true)) << "no hint over the dialog";
    }
    const std::vector<int> tap = framesOf(run, "tutorialTapTheScreen");
    ASSERT_FALSE(tap.empty());
    EXPECT_GT(tap.front(), 80) << "it waited for the dialog to go";
    EXPECT_LE(tap.front(), 88);
    for (int frame = 121; frame < 150; ++frame) EXPECT_EQ(hintAt(run, frame), "") << frame;
    EXPECT_LT(tap.front(), 120);
    EXPECT_GT(tap.back(), 150);
    EXPECT_NEAR(static_cast<double>(tap.size()), 90, 2) << "the pause took none of its time";
}

// A player who quits over the first card is not shown it again; the hints not yet seen still come.
TEST(Tutorial, TheSeenCardsSurviveARestart) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    const RunResult early = sandbox.run(firstRun("", 5));
    ASSERT_EQ(early.status, 0) << early.err;
    EXPECT_EQ(cardAt(early, 5), "tutorialTapAndAim");
    EXPECT_EQ(readRecord(sandbox, "seen"), (json{{"tutorialTapAndAim", true}}));

    const RunResult again = sandbox.run(firstRun(firstFlight(), 60, {36}));
    ASSERT_EQ(again.status, 0) << again.err;
    for (const json& line : again.trace) EXPECT_EQ(line.value("tutorialCard", ""), "");
    EXPECT_TRUE(visibleIn(again.dump(36), "tutorialReleaseToLaunch"));
    EXPECT_FALSE(framesOf(again, "tutorialTapTheScreen").empty());
}

TEST(Tutorial, SkipEndsItForGood) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    const RunResult skipped = sandbox.run(firstRun(tapOn(probe(), "btnTutorialSkip", 5), 40, {6}));
    ASSERT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_EQ(cardAt(skipped, 4), "tutorialTapAndAim");
    for (int frame = 5; frame <= 40; ++frame) EXPECT_EQ(cardAt(skipped, frame), "") << frame;
    EXPECT_EQ(e2e::findByName(skipped.dump(6), "tutorialCover"), nullptr);
    EXPECT_EQ(readRecord(sandbox, "pref"), (json{{"sound", true}, {"tutorial", false}}));

    // The next start shows nothing at any moment: aiming, the drag, the launch, the flight.
    const RunResult next = sandbox.run(firstRun(firstFlight(), 300));
    ASSERT_EQ(next.status, 0) << next.err;
    for (const json& line : next.trace) {
        EXPECT_EQ(line.value("tutorialCard", ""), "");
        EXPECT_EQ(line.value("tutorialHint", ""), "");
    }
}

// The game plays itself through the tutorial: autoplay closes the one card with OK and flies under
// every hint of the flight, each stored as seen.
TEST(Tutorial, AutoplayMeetsTheCardAndEveryHintOfTheFlight) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    e2e::RunOptions options = autoplay(8, 1);
    options.trace = true;
    options.firstRun = true;
    const RunResult first = sandbox.run(options);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(runLines(first).size(), 8u);

    std::set<std::string> cards, hints;
    for (const json& line : first.trace) {
        if (const std::string c = line.value("tutorialCard", ""); !c.empty()) cards.insert(c);
        if (const std::string h = line.value("tutorialHint", ""); !h.empty()) hints.insert(h);
    }
    EXPECT_EQ(cards, (std::set<std::string>{"tutorialTapAndAim"}));
    const std::set<std::string> flight{
        "tutorialReleaseToLaunch", "tutorialTapTheScreen", "tutorialMushroom",    "tutorialMud",
        "tutorialLeafpoint",       "tutorialMeteor",       "tutorialEnergyWillBe"};
    EXPECT_EQ(hints, flight);
    const auto seen = readRecord(sandbox, "seen");
    ASSERT_TRUE(seen);
    for (const std::string& card : flight) EXPECT_EQ(seen->value(card, false), true) << card;
    EXPECT_EQ(seen->value("tutorialTapAndAim", false), true);
}

// "the power of" shows beside the power row the first time the upgrade screen opens with points to
// spend, holds nothing, and goes by itself; never with no points, never twice.
TEST(Tutorial, ThePowerOfShowsOnceByThePowerRowWhenThereArePointsToSpend) {
    const e2e::menu::Point upgrade = e2e::menu::at(e2e::menu::map().menu, "mainPage", "btnUpgrade");
    const std::string open = e2e::menu::tapAt(10, upgrade);
    for (const int points : {0, 3}) {
        SCOPED_TRACE(points);
        Sandbox sandbox;
        sandbox.writeSettings(e2e::menu::menuSettings());
        ASSERT_TRUE(writeRecord(sandbox, {{"bounce", 0}, {"powerUpLeft", points}}, "u"));
        // Every other card seen already.
        json others = json::object();
        for (const char* card : {"tutorialTapAndAim", "tutorialReleaseToLaunch",
                                 "tutorialTapTheScreen", "tutorialMushroom", "tutorialMud",
                                 "tutorialLeafpoint", "tutorialMeteor", "tutorialEnergyWillBe"})
            others[card] = true;
        ASSERT_TRUE(writeRecord(sandbox, others, "seen"));
        // The hint lies over the spore row: its + still buys through it.
        const json* plus =
            e2e::menu::findIn(e2e::menu::map().upgrade, "sceneUpgrade", "btnSporePlus");
        ASSERT_NE(plus, nullptr);
        const RunResult shop =
            sandbox.run({.script = open + e2e::menu::tapAt(80, e2e::menu::centreOf(*plus)),
                         .frames = 200,
                         .dumps = {70, 200},
                         .firstRun = true});
        ASSERT_EQ(shop.status, 0) << shop.err;
        const json& at = shop.dump(70);
        if (points == 0) {
            EXPECT_EQ(e2e::findByName(at, "tutorialThePowerOf"), nullptr);
            EXPECT_FALSE(readRecord(sandbox, "seen")
                             .value_or(json::object())
                             .contains("tutorialThePowerOf"));
            continue;
        }
        const Box hint = shownPartsOf(at, "tutorialThePowerOf");
        const Box power = boxOf(at, "iconPower");
        EXPECT_GT(hint.top, power.top) << "by the power row";
        EXPECT_LT(hint.top, power.bottom + 10);
        EXPECT_EQ(readRecord(sandbox, "u").value_or(json()).value("spore", -1), 1);
        EXPECT_EQ(e2e::findByName(shop.dump(200), "tutorialThePowerOf"), nullptr) << "gone";
        EXPECT_EQ(readRecord(sandbox, "seen").value_or(json()).value("tutorialThePowerOf", false),
                  true);

        // It was the last card unseen of the tutorial: now it is over.
        EXPECT_EQ(readRecord(sandbox, "pref").value_or(json()).value("tutorial", true), false);

        // Seen once: a second opening with points shows nothing.
        ASSERT_TRUE(writeRecord(sandbox, {{"bounce", 0}, {"powerUpLeft", 3}}, "u"));
        const RunResult again =
            sandbox.run({.script = open, .frames = 70, .dumps = {70}, .firstRun = true});
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(e2e::findByName(again.dump(70), "tutorialThePowerOf"), nullptr);
    }
}

}  // namespace
