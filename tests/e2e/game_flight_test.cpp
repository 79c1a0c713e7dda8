// The flight at speed through the real executable: the bound on the climb, and the view that
// keeps the whole rock on the screen and shows what lies ahead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "e2e/game_e2e.h"

namespace {

using namespace e2e::game;
using e2e::RunResult;
using e2e::Sandbox;
using nlohmann::json;

constexpr double kClimbBound = 500;

json levels(int power, int energy = 0) {
    return {{"bounce", 0},    {"energy", energy}, {"gravity", 0},    {"point", 0},
            {"power", power}, {"spore", 0},       {"powerUpLeft", 0}};
}

// A launch at power 100 leaves the stem at the substeps' top speed, 20 degrees up: the climb is
// held at the bound once the rock is off the launcher, while the horizontal speed stays what the
// launch gave.
TEST(GameFlight, TheClimbIsBoundedAndTheHorizontalSpeedIsNot) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    ASSERT_TRUE(writeRecord(sandbox, levels(100), "u"));
    const std::string script = longFlight(sandbox);
    ASSERT_FALSE(script.empty());
    auto result = sandbox.run(gameRun(script, 600));
    ASSERT_EQ(result.status, 0) << result.err;
    double fastestX = 0;
    int atTheBound = 0;
    bool clear = false;  // of the launcher, where the frame began
    for (const json& line : result.trace) {
        const bool began = std::exchange(clear, std::hypot(line.value("rockX", 0.0) - 150,
                                                           line.value("rockY", 0.0) - 785) > 300);
        if (!line.value("isLaunched", false) || !began) continue;
        const double vx = line.value("rockVX", 0.0), vy = line.value("rockVY", 0.0);
        EXPECT_GE(vy, -kClimbBound - 0.01) << "frame " << line.value("frame", 0);
        // Gravity takes a little off after the substep that met the bound.
        if (vy < -kClimbBound + 15 && vx > 5000) ++atTheBound;
        fastestX = std::max(fastestX, vx);
    }
    EXPECT_GT(fastestX, 6500);
    EXPECT_GT(atTheBound, 0) << "no frame climbed at the bound at speed";
}

}  // namespace
