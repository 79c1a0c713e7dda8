#include "game/run_rules.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/random.h"

namespace game {
namespace {

TEST(GameRulesRunConstants, LevelsMoveTheFourTunedValuesLinearly) {
    upgrades::UpgradeLevels levels;
    RunConstants base = constantsFor(levels);
    EXPECT_DOUBLE_EQ(base.worldGravity, 9.8);
    EXPECT_DOUBLE_EQ(base.boosterDrain, 2);
    EXPECT_DOUBLE_EQ(base.leafPointValue, 500);
    EXPECT_DOUBLE_EQ(base.mushroomSpacing, 500);
    EXPECT_FLOAT_EQ(base.rockBounce, 0.2f);
    EXPECT_DOUBLE_EQ(base.launchForceFactor, 1);

    levels.gravity = 205;
    levels.energy = 250;
    levels.point = 3;
    levels.spore = 600;
    levels.bounce = 10000;
    levels.power = 2;
    RunConstants c = constantsFor(levels);
    EXPECT_LT(c.worldGravity, 0);  // turns upwards from level 205
    EXPECT_DOUBLE_EQ(c.boosterDrain, -0.5);
    EXPECT_DOUBLE_EQ(c.leafPointValue, 530);
    EXPECT_DOUBLE_EQ(c.mushroomSpacing, -100);
    EXPECT_FLOAT_EQ(c.rockBounce, 0.95f);
    EXPECT_DOUBLE_EQ(c.launchForceFactor, 1.4);
    // The fixed ones never move.
    EXPECT_DOUBLE_EQ(c.boosterPushX, 5);
    EXPECT_DOUBLE_EQ(c.boosterLift, 25);
    EXPECT_DOUBLE_EQ(c.groundDragPercent, 35);
    EXPECT_DOUBLE_EQ(c.mushroomBoost, 10);
}

TEST(GameRulesStopTest, TableOfVelocitiesGroundAndHeight) {
    struct Case {
        double vx, vy;
        bool onGround;
        double y;
        bool stopped;
    };
    const Case cases[] = {
        {0.9, -0.9, true, 900, true},    // nearly still on the ground
        {1.0, 0, true, 900, false},      // 1 is not below 1
        {0.9, 0.9, false, 900, false},   // off the ground it must round to 0
        {0.49, -0.5, false, 900, true},  // both round to 0: still in the air
        {0.5, 0, false, 900, false},     // 0.5 rounds up
        {-0.51, 0, false, 900, false},   // -0.51 rounds to -1
        {0, 0, false, 960, false},       // below the content area it falls on
        {0, 0, false, 959.9, true},      //
        {0, 0, true, 2000, true},        // on the ground the height does not matter
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isStopped(c.vx, c.vy, c.onGround, c.y), c.stopped)
            << c.vx << "," << c.vy << " ground " << c.onGround << " y " << c.y;
    }
}

TEST(GameRulesForces, PushDragAndMud) {
    EXPECT_EQ(forwardPush(-3), (Force{3, 0}));
    EXPECT_EQ(forwardPush(0.5), (Force{0.5, 0}));
    EXPECT_FALSE(forwardPush(1));

    EXPECT_EQ(groundDrag(100, 35), (Force{-35, 0}));
    EXPECT_FALSE(groundDrag(0, 35));
    EXPECT_FALSE(groundDrag(-50, 35));

    // Opposite to the velocity, one and a half times its size.
    EXPECT_EQ(mudForce(200, -40), (Force{-300, 60}));
}

TEST(GameRulesForces, MushroomThrowsUpAndForwardByWhereItIsStruck) {
    // Centre hit: fy = -vx - 10 |vy| - 5000, fx = 2 |fy|.
    Force centre = mushroomForce(300, 100, 0, 10);
    EXPECT_DOUBLE_EQ(centre.y, -300 - 1000 - 5000);
    EXPECT_DOUBLE_EQ(centre.x, 2 * 6300);
    // Right of the centre it throws further.
    EXPECT_DOUBLE_EQ(mushroomForce(300, 100, 100, 10).x, 3 * 6300);
    // More than 200 left of it: an upward force only.
    Force farLeft = mushroomForce(300, -100, -250, 10);
    EXPECT_DOUBLE_EQ(farLeft.x, 0);
    EXPECT_DOUBLE_EQ(farLeft.y, -6300);
}

TEST(GameRulesClimbBound, AThrowClimbsAtItsOwnBoundUntilTheRockFallsAgain) {
    // Steps in order, on one bound: a mushroom's throw (or not), then a substep's vertical speed.
    struct Step {
        bool thrown;
        double vy;
        std::optional<double> bounded;
    };
    const Step steps[] = {
        {false, -1348, std::nullopt},  // the steepest launch at power 0 flies as it is
        {false, -7200, -kClimbBound},  // a launch of some power is cut
        {false, -kClimbBound, std::nullopt},
        {false, 7200, std::nullopt},  // falls are left alone
        {true, 900, std::nullopt},    // the throw meets a falling rock; its force acts next
        {false, 850, std::nullopt},
        {false, -7200, -kThrowClimbBound},  // the throw's climb
        {false, -kThrowClimbBound - 0.01, -kThrowClimbBound},
        {false, -250, std::nullopt},  // the booster's glide within it
        {false, 0, std::nullopt},     // the climb is over: the throw's bound with it
        {false, -1000, std::nullopt},
        {true, -400, -kThrowClimbBound},  // a throw of a rising rock holds at once
        {false, 10, std::nullopt},
        {false, -1000, std::nullopt},
    };
    ClimbBound bound;
    int i = 0;
    for (const Step& step : steps) {
        if (step.thrown) bound.thrown();
        EXPECT_EQ(bound.bounded(step.vy), step.bounded) << "step " << i << ", vy " << step.vy;
        ++i;
    }
    // On the launcher and just off the stem's end the launch is its own; beyond, the bound.
    EXPECT_FALSE(clearOfLauncher(230, 646));
    EXPECT_FALSE(clearOfLauncher(kStemPivotX + 299, kStemPivotY));
    EXPECT_TRUE(clearOfLauncher(kStemPivotX + 200, kStemPivotY - 250));
}

TEST(GameRulesCamera, TheRockStandsLeftOfTheMiddleAsItFliesRightFaster) {
    struct Case {
        double vx, screenLeft;
        double x, smoothing;
    };
    const Case cases[] = {
        {0, 0, 270, 4},       // slow: the middle, smoothing 4
        {-3000, 0, 270, 4},   // going back: no lead
        {300, 0, 270, 4},     // the lead starts here
        {600, 0, 170, 3},     // half of it
        {900, 0, 85, 2},      // all of it, held clear of a 540-wide screen's left edge
        {7200, 0, 85, 2},     //
        {7200, -400, 70, 2},  // a wider screen has room for the whole lead
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(wantedRockScreenX(c.vx, c.screenLeft), c.x) << c.vx << " " << c.screenLeft;
        EXPECT_DOUBLE_EQ(cameraSmoothing(c.vx), c.smoothing) << c.vx;
    }
}

TEST(GameRulesLaunch, ForceFollowsTheMarkerAndTheAngle) {
    Force straight = launchForce(171, 0, 1);
    EXPECT_NEAR(straight.x, 3420, 1e-9);
    EXPECT_DOUBLE_EQ(straight.y, 0);  // no drag: straight to the right

    EXPECT_EQ(launchForce(0, -30, 1), (Force{0, 0}));
    EXPECT_EQ(launchForce(-5, -30, 1), (Force{0, 0}));  // a marker left of the bar is no power

    Force steep = launchForce(100, -50, 1.4);
    EXPECT_NEAR(steep.x, 200 * 10 * std::cos(-50 * M_PI / 180) * 1.4, 1e-9);
    EXPECT_LT(steep.y, 0);  // a negative angle throws upwards

    EXPECT_DOUBLE_EQ(clampLaunchAngle(-60), -50);
    EXPECT_DOUBLE_EQ(clampLaunchAngle(-20), -20);
}

TEST(GameRulesBooster, AFullGaugeLastsOneHundredOverTheDrainSteps) {
    struct Case {
        int energyLevel;
        int steps;
    };
    for (const Case& c : {Case{0, 50}, Case{100, 100}, Case{50, 67}}) {
        upgrades::UpgradeLevels levels;
        levels.energy = c.energyLevel;
        RunConstants constants = constantsFor(levels);
        double e = 100;
        int steps = 0;
        while (e > 0 && steps < 1000) {
            e = boosterStep(0, e, constants).energy;
            ++steps;
        }
        EXPECT_EQ(steps, c.steps) << "energy level " << c.energyLevel;
    }
    RunConstants constants;
    BoosterStep step = boosterStep(120, 1, constants);
    EXPECT_DOUBLE_EQ(step.energy, 0);  // never below empty
    EXPECT_EQ(step.force, (Force{5, -370}));

    upgrades::UpgradeLevels over;
    over.energy = 250;  // the drain turns negative: the gauge grows
    EXPECT_GT(boosterStep(0, 100, constantsFor(over)).energy, 100);
}

TEST(GameRulesAiming, DragTurnsTheStemWithinTheOpenRange) {
    // Pivot at the origin; dragging the point from (100, 0) to (100, -10) turns it upwards.
    auto up = dragRotation(0, 0, 0, 100, 0, 100, -10);
    ASSERT_TRUE(up);
    EXPECT_NEAR(*up, -std::atan2(10, 100) * 180 / M_PI, 1e-9);
    // Downwards from 0 leaves the range.
    EXPECT_FALSE(dragRotation(0, 0, 0, 100, 0, 100, 10));
    // Exactly -50 is outside too.
    EXPECT_FALSE(dragRotation(-40, 0, 0, 100, 0, 100, -100 * std::tan(10 * M_PI / 180)));
    // Crossing the line left of the pivot makes the difference jump by 360: ignored.
    EXPECT_FALSE(dragRotation(-20, 0, 0, -100, -1, -100, 1));
}

TEST(GameRulesAiming, MarkerWalksTenStepsEachWayAndTurnsAtBothEnds) {
    Swing s;
    double offsets[21];
    offsets[0] = s.offset(171);
    for (int i = 1; i <= 20; ++i) {
        s = swingStep(s, 171);
        offsets[i] = s.offset(171);
    }
    EXPECT_DOUBLE_EQ(offsets[10], 171);  // reaches the end exactly, without drift
    EXPECT_DOUBLE_EQ(offsets[20], 0);
    EXPECT_DOUBLE_EQ(offsets[1], 17.1);
    EXPECT_DOUBLE_EQ(offsets[11], 153.9);
    EXPECT_TRUE(s.movingRight);  // a full cycle of 20 steps
}

TEST(GameRulesScore, HeightDistanceAndRounding) {
    EXPECT_DOUBLE_EQ(runHeight(915 - 41, 915), 0);
    EXPECT_DOUBLE_EQ(runHeight(915, 915), 41);
    EXPECT_DOUBLE_EQ(runHeight(0, 915), 874);
    EXPECT_DOUBLE_EQ(runDistance(230, 115), 11.5);
    EXPECT_DOUBLE_EQ(runDistance(100, 115), 0);
    EXPECT_DOUBLE_EQ(roundedScore(11.5), 12);  // a rock left on the launcher
    EXPECT_DOUBLE_EQ(roundedScore(999.5), 1000);
    EXPECT_DOUBLE_EQ(roundedScore(999.49), 999);
}

TEST(GameRulesCourse, PlacementIndicesAndNudge) {
    EXPECT_FALSE(placementDue(60, 0, 60));  // strictly beyond the spacing
    EXPECT_TRUE(placementDue(60.1, 0, 60));
    EXPECT_TRUE(placementDue(0.01, 0, -100));  // a negative spacing places every tick
    EXPECT_FALSE(placementDue(0, 0, 0));

    EXPECT_EQ(wrapIndex(7, 7), 1);
    EXPECT_EQ(wrapIndex(6, 7), 6);
    EXPECT_EQ(lastPlaced(1, 6), 6);
    EXPECT_EQ(lastPlaced(7, 6), 6);
    EXPECT_EQ(lastPlaced(3, 6), 2);

    // A mud patch (206) and a mushroom (250) that meet end 10 apart, whoever moves first.
    double mudX = 1000, mushroomX = 1000;
    mudX = nudgedX(mudX, 206, mushroomX, 250);  // equal x: to the left
    EXPECT_DOUBLE_EQ(mudX, 1000 - 125 - 10 - 103);
    mushroomX = nudgedX(mushroomX, 250, mudX, 206);
    EXPECT_DOUBLE_EQ(mushroomX - 125 - (mudX + 103), 10);
}

TEST(GameRulesIndicators, OpacityAndWrappedHeights) {
    EXPECT_DOUBLE_EQ(indicatorOpacity(400), 1);
    EXPECT_DOUBLE_EQ(indicatorOpacity(100), 1);
    EXPECT_NEAR(indicatorOpacity(4 * 540), 0.185, 0.001);
    EXPECT_DOUBLE_EQ(floorMod(-100, 960), 860);
    EXPECT_DOUBLE_EQ(floorMod(1000, 960), 40);
    EXPECT_DOUBLE_EQ(floorMod(-960, 960), 0);
}

TEST(GameRulesRandomWhole, CutsTowardsZeroAndNeverMisbehaves) {
    engine::Random random(7);
    for (int i = 0; i < 200; ++i) {
        int v = randomWhole(random, -2.9, 2.9);  // cut to -2..2
        EXPECT_GE(v, -2);
        EXPECT_LE(v, 2);
    }
    EXPECT_EQ(randomWhole(random, 5, 5), 5);
    int swapped = randomWhole(random, 10, 3);
    EXPECT_GE(swapped, 3);
    EXPECT_LE(swapped, 10);
    // Ends far beyond an int, or not numbers at all, still give a whole number.
    int far = randomWhole(random, -1e300, -1e299);
    EXPECT_LE(far, 0);
    (void)randomWhole(random, std::nan(""), 1);
}

}  // namespace
}  // namespace game
