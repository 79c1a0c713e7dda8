// The first-run tutorial through the real executable: the cards at their moments, the run held
// still under a card until OK, Skip, and a tutorial that never comes back once it is over.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "e2e/game_e2e.h"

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

double valueAt(const RunResult& result, int frame, const char* key) {
    return traceAt(result, frame).value(key, -1.0);
}

// The blocking cards of the trace in the order they came up, one entry per showing.
std::vector<std::string> cardsShown(const RunResult& result) {
    std::vector<std::string> shown;
    std::string previous;
    for (const json& line : result.trace) {
        const std::string card = line.value("tutorialCard", std::string());
        if (!card.empty() && card != previous) shown.push_back(card);
        previous = card;
    }
    return shown;
}

// The card's buttons stand where they stand on every card: read once from the first card.
struct Buttons {
    json dump;
    std::string ok(int frame) const { return tapOn(dump, "btnTutorialOK", frame); }
    std::string skip(int frame) const { return tapOn(dump, "btnTutorialSkip", frame); }
    // Two fingers on OK at once: a second tap for the same card.
    std::string okTwice(int frame) const {
        const json& b = (*e2e::findByName(dump, "btnTutorialOK"))["bounds"];
        const double x = (b[0].get<double>() + b[2].get<double>()) / 2;
        const double y = (b[1].get<double>() + b[3].get<double>()) / 2;
        return touchAt(frame, "began", x, y, 0) + touchAt(frame, "began", x + 5, y, 1) +
               touchAt(frame, "ended", x, y, 0) + touchAt(frame, "ended", x + 5, y, 1);
    }
};

Buttons probeButtons() {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    const RunResult probe = sandbox.run(firstRun("", 6, {5}));
    return {probe.dump(5)};
}

TEST(Tutorial, EachCardHoldsTheRunUntilOkAndTheReleaseHintDoesNot) {
    const Buttons buttons = probeButtons();
    ASSERT_FALSE(buttons.ok(0).empty());
    ASSERT_FALSE(buttons.skip(0).empty());
    const std::string pause = tapOn(buttons.dump, "PAUSER", 6);
    ASSERT_FALSE(pause.empty());

    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    const std::string script =
        touchAt(4, "began", 270, 300) + touchAt(4, "ended", 270, 300) + pause +  // the cover
        buttons.ok(10) + buttons.ok(20) +                                  // both aiming cards
        touchAt(40, "began", 330, 785) + touchAt(42, "moved", 330, 770) +  // the stem, dragged
        touchAt(44, "moved", 330, 760) + touchAt(50, "ended", 330, 760) +  // and let go
        touchAt(60, "began", 270, 400, 1) + touchAt(65, "ended", 270, 400, 1) +  // the booster?
        buttons.ok(70);
    const RunResult run = sandbox.run(firstRun(script, 90, {8, 45, 55}));
    ASSERT_EQ(run.status, 0) << run.err;

    // Aiming begins: the first card, over a cover that nothing passes; the rock waits in the air
    // while the power bar goes on swinging.
    for (int frame = 1; frame < 10; ++frame) EXPECT_EQ(cardAt(run, frame), "tutorialTapAndAim");
    EXPECT_EQ(valueAt(run, 9, "rockY"), valueAt(run, 1, "rockY"));
    EXPECT_NE(valueAt(run, 9, "powerOffset"), valueAt(run, 5, "powerOffset"));
    const json& held = run.dump(8);
    for (const char* shown : {"tutorialCover", "tutorialAnimation", "tutorialCaption",
                              "btnTutorialOK", "btnTutorialSkip", "powerBarGroup"}) {
        EXPECT_TRUE(visibleIn(held, shown)) << shown;
    }
    EXPECT_FALSE(visibleIn(held, "pauseDialog")) << "the pause button is under the cover";

    // OK brings the second aiming card, and OK again the play.
    for (int frame = 10; frame < 20; ++frame) EXPECT_EQ(cardAt(run, frame), "tutorialThePowerOf");
    EXPECT_EQ(cardAt(run, 20), "");
    EXPECT_NE(valueAt(run, 30, "rockY"), valueAt(run, 19, "rockY")) << "the rock settles again";

    // Dragging the stem shows the hint, which holds nothing.
    const json& dragging = run.dump(45);
    EXPECT_TRUE(visibleIn(dragging, "tutorialReleaseToLaunch"));
    EXPECT_EQ(e2e::findByName(dragging, "btnTutorialOK"), nullptr);
    EXPECT_EQ(cardAt(run, 45), "");
    EXPECT_NE(valueAt(run, 45, "powerOffset"), valueAt(run, 44, "powerOffset"));

    // The launch takes the hint away; the next frame the booster's card holds the flight, and a
    // finger on the screen boosts nothing.
    EXPECT_TRUE(traceAt(run, 50).value("isLaunched", false));
    EXPECT_EQ(e2e::findByName(run.dump(55), "tutorialReleaseToLaunch"), nullptr);
    for (int frame = 51; frame < 70; ++frame) {
        EXPECT_EQ(cardAt(run, frame), "tutorialTapTheScreen") << frame;
        EXPECT_FALSE(traceAt(run, frame).value("isBoosting", true)) << frame;
    }
    EXPECT_EQ(valueAt(run, 69, "rockX"), valueAt(run, 51, "rockX"));
    EXPECT_EQ(valueAt(run, 69, "gauge"), valueAt(run, 51, "gauge"));
    EXPECT_EQ(cardAt(run, 70), "");
    EXPECT_GT(valueAt(run, 75, "rockX"), valueAt(run, 69, "rockX") + 50) << "flying on";

    // Nothing is stored until the tutorial is over.
    EXPECT_FALSE(readRecord(sandbox, "pref"));
}

TEST(Tutorial, SkipEndsItForGood) {
    const Buttons buttons = probeButtons();
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    const RunResult skipped = sandbox.run(firstRun(buttons.skip(5), 40, {6}));
    ASSERT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_EQ(cardAt(skipped, 4), "tutorialTapAndAim");
    for (int frame = 5; frame <= 40; ++frame) EXPECT_EQ(cardAt(skipped, frame), "") << frame;
    EXPECT_EQ(e2e::findByName(skipped.dump(6), "tutorialCover"), nullptr);
    EXPECT_NE(valueAt(skipped, 40, "rockY"), valueAt(skipped, 4, "rockY")) << "the run goes on";
    EXPECT_EQ(readRecord(sandbox, "pref"), (json{{"sound", true}, {"tutorial", false}}));

    // The next start shows no card at any moment: aiming, the drag, the launch, the flight.
    const RunResult next = sandbox.run(
        firstRun(touchAt(20, "began", 330, 785) + touchAt(25, "moved", 330, 760) + releaseAt(30),
                 400, {27}));
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_TRUE(cardsShown(next).empty());
    EXPECT_EQ(e2e::findByName(next.dump(27), "tutorialReleaseToLaunch"), nullptr);
}

TEST(Tutorial, AutoplayClosesEachCardWithOkAndAllNineEndIt) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    e2e::RunOptions options = autoplay(4, 2);
    options.trace = true;
    options.firstRun = true;
    const RunResult first = sandbox.run(options);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(runLines(first).size(), 4u) << "every card closed, every run played";

    // Each blocking card once over all the runs, aiming's two first.
    const std::vector<std::string> shown = cardsShown(first);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], "tutorialTapAndAim");
    EXPECT_EQ(shown[1], "tutorialThePowerOf");
    EXPECT_EQ(
        std::set<std::string>(shown.begin(), shown.end()),
        (std::set<std::string>{"tutorialTapAndAim", "tutorialThePowerOf", "tutorialTapTheScreen",
                               "tutorialMushroom", "tutorialMud", "tutorialLeafpoint",
                               "tutorialMeteor", "tutorialEnergyWillBe"}));
    EXPECT_EQ(shown.size(), 8u);
    EXPECT_EQ(readRecord(sandbox, "pref"), (json{{"sound", true}, {"tutorial", false}}));

    // A new start: none again.
    options.extraArgs.back() = "2";
    const RunResult again = sandbox.run(options);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(runLines(again).size(), 2u);
    EXPECT_TRUE(cardsShown(again).empty());
}

}  // namespace
