// The launch from the rock's resting place, through the real executable: the rock set down on
// the stem rests where it lands, so a release without power scores what its place is worth, and
// a release at the steepest angle still throws or rolls it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "e2e/game_e2e.h"

namespace {

using namespace e2e::game;
using e2e::RunResult;
using e2e::Sandbox;
using nlohmann::json;

constexpr double kPivotX = 150, kPivotY = 785, kGrip = 180;

std::string withCommas(int64_t n) {
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
    return digits;
}

// A drag on the stem from straight ahead up to `degrees` (negative is upwards), one step a
// frame from `frame` on; the touch stays down. Empty for 0.
std::string dragTo(double degrees, int frame) {
    if (degrees == 0) return {};
    std::string script;
    constexpr int kSteps = 12;
    for (int i = 0; i <= kSteps; ++i) {
        const double a = degrees * i / kSteps * std::numbers::pi / 180;
        script += touchAt(frame + i, i == 0 ? "began" : "moved", kPivotX + kGrip * std::cos(a),
                          kPivotY + kGrip * std::sin(a));
    }
    return script;
}

// Where the last drag step left the finger.
std::string liftAfterDrag(double degrees, int frame) {
    const double a = degrees * std::numbers::pi / 180;
    return touchAt(frame, "ended", kPivotX + kGrip * std::cos(a), kPivotY + kGrip * std::sin(a));
}

TEST(GameLaunch, FromTheRestingPlaceAtNoPowerAndAtTheSteepestAngle) {
    struct Case {
        const char* name;
        double angle;  // of the drag; 0: a grab and release without a drag
        double power;  // the marker's offset at the release
    };
    const Case cases[] = {
        {"no power, no drag", 0, 0},
        {"no power, steepest", -49.5, 0},
        {"full power, steepest", -49.5, 171},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        sandbox.writeSettings(baseSettings());
        const std::string drag = dragTo(c.angle, 60);
        auto waiting = sandbox.run(gameRun(drag, 150));
        ASSERT_EQ(waiting.status, 0) << waiting.err;
        const std::optional<int> marker = frameWithMarker(waiting, c.power, 90);
        ASSERT_TRUE(marker);
        const int launch = *marker + 1;
        const std::string release =
            c.angle == 0 ? releaseAt(launch) : drag + liftAfterDrag(c.angle, launch);

        auto result = sandbox.run(gameRun(release, launch + 3000));
        ASSERT_EQ(result.status, 0) << result.err;
        const json at = traceAt(result, launch);
        ASSERT_TRUE(at.value("isLaunched", false));
        const std::optional<int> over = firstFrame(result, "isRunOver");
        ASSERT_TRUE(over);
        auto options = gameRun(release, *over + 2);
        options.dumps = {*over + 1};
        result = sandbox.run(options);
        const json& dump = result.dump(*over + 1);
        auto best = readRecord(sandbox, "a");
        ASSERT_TRUE(best);
        const std::string shown = textOf(dump, "currentScoreText");
        EXPECT_EQ(textOf(dump, "dialogScoreText"), shown);
        EXPECT_EQ(withCommas((*best)["highScoreX"].get<int64_t>()), shown);

        const double restX = traceAt(result, launch - 1).value("rockX", 0.0);
        if (c.power == 0 && c.angle == 0) {
            // Still where it landed, 230 from the start: 11.5 of distance shows as 12, and the
            // run ends in the frame after the release.
            EXPECT_NEAR(restX, 230, 1);
            EXPECT_EQ(*over, launch + 1);
            EXPECT_EQ(shown, "12");
        } else {
            EXPECT_NEAR(at.value("launchAngle", 0.0), c.angle, 1.5);
            EXPECT_GT(*over, launch + 1);
        }
        if (c.power > 0) {
            // Thrown up and ahead along the stem, about 50 degrees above the horizontal.
            const json& after = traceAt(result, launch + 1);
            const double climb =
                std::atan2(-after.value("rockVY", 0.0), after.value("rockVX", 0.0));
            EXPECT_NEAR(climb * 180 / std::numbers::pi, 50, 5);
            EXPECT_GT((*best)["highScoreX"].get<int64_t>(), 12);
        }
    }
}

}  // namespace
