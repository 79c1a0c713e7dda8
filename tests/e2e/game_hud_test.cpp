// What stays on the screen during a run, through the real executable: the score panel's digits
// beside their icons and the indicator icons at the screen's right edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "e2e/game_e2e.h"

namespace {

using namespace e2e::game;
using e2e::findByName;
using e2e::Sandbox;
using nlohmann::json;

struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
    double height() const { return bottom - top; }
};

Box boundsOf(const json& object) {
    const auto& b = object["bounds"];
    return {b[0].get<double>(), b[1].get<double>(), b[2].get<double>(), b[3].get<double>()};
}

const json* imageOfFrame(const json& dump, const std::string& frame) {
    for (const json* object : e2e::allObjects(dump)) {
        if (object->value("frame", "") == frame) return object;
    }
    return nullptr;
}

struct Screen {
    double left = 0, right = 0;
};

Screen screenOf(const json& dump) {
    const json& stage = dump.value("stage", json::object());
    const double left = stage.value("screenOriginX", 0.0);
    return {left, left + stage.value("visibleWidth", 0.0)};
}

TEST(GameHud, ScoreDigitsStandRightOfTheirIconsAndShrinkTogetherToStayInThePanel) {
    struct Case {
        int64_t best;
        const char* shown;
        bool shrinks;
    };
    const Case cases[] = {
        {0, "0", false},
        {999, "999", false},  // centred as first described, this already ran into the icon
        {1234567, "1,234,567", true},
        {9999999, "9,999,999", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Sandbox sandbox;
        sandbox.writeSettings(baseSettings());
        ASSERT_TRUE(writeRecord(sandbox, {{"highScoreX", c.best}, {"highScoreY", 0}}, "a"));
        auto options = gameRun("", 20);
        options.dumps = {20};
        auto result = sandbox.run(options);
        ASSERT_EQ(result.status, 0) << result.err;
        const json& dump = result.dump(20);
        ASSERT_EQ(textOf(dump, "bestScoreText"), c.shown);
        ASSERT_EQ(textOf(dump, "currentScoreText"), "0");

        const json* panel = findByName(dump, "scorePanel");
        const json* current = findByName(dump, "currentScoreText");
        const json* best = findByName(dump, "bestScoreText");
        const json* currentIcon = imageOfFrame(dump, "icon_currentscore");
        const json* bestIcon = imageOfFrame(dump, "icon_highscore");
        ASSERT_TRUE(panel && current && best && currentIcon && bestIcon);
        // The parchment ends 18 units inside the panel's frame; the panel hangs in its corner.
        const double innerRight = boundsOf(*panel).right - 18;
        EXPECT_NEAR(boundsOf(*panel).right, screenOf(dump).right, 0.01);

        const Box currentBox = boundsOf(*current), bestBox = boundsOf(*best);
        EXPECT_GT(currentBox.left, boundsOf(*currentIcon).right);
        EXPECT_GT(bestBox.left, boundsOf(*bestIcon).right);
        EXPECT_LE(currentBox.right, innerRight);
        EXPECT_LE(bestBox.right, innerRight);
        // The full height of 42 while the longer fits; past the edge both shrink, the short one
        // too, just enough for the longer to end at the edge.
        if (c.shrinks) {
            EXPECT_NEAR(bestBox.right, innerRight - 6, 0.5);
            EXPECT_LT(currentBox.height(), 42 - 1);
            EXPECT_GT(currentBox.height(), 20);
        } else {
            EXPECT_NEAR(currentBox.height(), 42, 0.01);
            EXPECT_NEAR(bestBox.height(), 42, 0.01);
        }
        // Each score keeps its line: the run's below, the best above.
        EXPECT_NEAR((currentBox.top + currentBox.bottom) / 2, 100 + 20, 0.01);
        EXPECT_NEAR((bestBox.top + bestBox.bottom) / 2, 100 - 20, 0.01);
    }
}

TEST(GameHud, TheRunsScoreGrowsBesideItsIconAndTakesTheBestAlong) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    ASSERT_TRUE(writeRecord(sandbox, {{"power", 100}}, "u"));
    const std::string script = longFlight(sandbox);
    ASSERT_FALSE(script.empty());
    auto probe = sandbox.run(gameRun(script, 900));
    ASSERT_EQ(probe.status, 0) << probe.err;
    // The first frame whose score needs four digits and a comma.
    int frame = 0;
    for (const json& line : probe.trace) {
        if (line.value("score", 0.0) >= 1000) {
            frame = line.value("frame", 0);
            break;
        }
    }
    ASSERT_GT(frame, 0) << "the flight never scores 1,000";
    // The probe's flight may have ended and stored its best: the run looked at starts from none.
    ASSERT_TRUE(writeRecord(sandbox, {{"highScoreX", 0}, {"highScoreY", 0}}, "a"));
    auto options = gameRun(script, frame);
    options.dumps = {frame};
    auto result = sandbox.run(options);
    ASSERT_EQ(result.status, 0) << result.err;
    const json& dump = result.dump(frame);
    const std::string shown = textOf(dump, "currentScoreText");
    EXPECT_TRUE(shown.size() == 5 && shown.starts_with("1,")) << shown;
    EXPECT_EQ(textOf(dump, "bestScoreText"), shown);
    const json* current = findByName(dump, "currentScoreText");
    const json* icon = imageOfFrame(dump, "icon_currentscore");
    const json* panel = findByName(dump, "scorePanel");
    ASSERT_TRUE(current && icon && panel);
    EXPECT_GT(boundsOf(*current).left, boundsOf(*icon).right);
    EXPECT_LE(boundsOf(*current).right, boundsOf(*panel).right - 18);
}

TEST(GameHud, IndicatorIconsStandAtTheRightEdgeOfALetterboxedScreen) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    const std::string script = longFlight(sandbox);
    ASSERT_FALSE(script.empty());
    auto options = gameRun(script, 400);
    options.window = "1080x1440";
    for (int frame = 100; frame <= 400; frame += 20) options.dumps.push_back(frame);
    auto result = sandbox.run(options);
    ASSERT_EQ(result.status, 0) << result.err;

    int shown = 0;
    for (const int frame : options.dumps) {
        const json& dump = result.dump(frame);
        const Screen screen = screenOf(dump);
        ASSERT_LT(screen.left, -1) << "the window should widen the screen beyond the content";
        for (const char* name : {"mushroom", "leafpoint", "powerup"}) {
            const json* icon = findByName(dump, name);
            ASSERT_TRUE(icon) << name;
            if (!icon->value("visible", false)) continue;
            ++shown;
            const Box box = boundsOf(*icon);
            EXPECT_GE(box.left, screen.left) << name << " at frame " << frame;
            EXPECT_LE(box.right, screen.right + 0.01) << name << " at frame " << frame;
            // All on one line down the screen, where the widest of them, the power-up (362
            // wide, shown at 0.65), reaches the edge.
            EXPECT_NEAR((box.left + box.right) / 2, screen.right - 362 * 0.65 / 2, 0.5)
                << name << " at frame " << frame;
        }
    }
    EXPECT_GT(shown, 0) << "no icon was shown in the frames looked at";
}

}  // namespace
