// The arithmetic of a run, free of display objects and bodies: the tuning constants, the forces
// that act on the rock, the stop test, the score quantities, the aiming and power-bar steps and
// the course's placement rules. The scene feeds them numbers read from its objects.
#pragma once

#include <optional>

#include "upgrades/upgrade_rules.h"

namespace engine {
class Random;
}

namespace game {

inline constexpr double kContentWidth = 540;
inline constexpr double kContentHeight = 960;
inline constexpr double kAds = 0;  // banner allowance at the bottom of the screen; always 0

// Start of the course (content units).
inline constexpr double kStartGround0Y = 915 - kAds;
inline constexpr double kStartGround1Y = 930 - kAds;
inline constexpr double kSegmentGround0Y = 913 - kAds;
inline constexpr double kSegmentGround1Y = 928 - kAds;
inline constexpr double kGround1Height = 62;
inline constexpr double kGround0Height = 85;
inline constexpr double kRockStartX = 115, kRockStartY = 746;
inline constexpr double kStemPivotX = 150,
                        kStemPivotY = 785 - kAds;  // the launcher stem turns here
inline constexpr int kGroundSegments = 14;

// The tuning of one run: what the upgrade levels move, and the constants no level changes.
struct RunConstants : upgrades::RunTuning {
    double boosterPushX = 5;
    double boosterLift = 25;
    double groundDragPercent = 35;
    double mushroomBoost = 10;
};
RunConstants constantsFor(const upgrades::UpgradeLevels& levels);

struct Force {
    double x = 0, y = 0;
    bool operator==(const Force&) const = default;
};

// The bound on the climb, applied after each physics substep (content units a second, upwards).
// Any climb is held to kClimbBound, just above the steepest climb a launch at power 0 gives
// (1,760 x sin 50 = 1,348), so that at power 0 the launch, the ground's rebounds and the booster
// fly as the forces give them, while a launch of some power is cut. A mushroom's throw (up to the
// substeps' 7,200) climbs at most kThrowClimbBound, from the hit until the rock turns to fall:
// some 210 units up rather than tens of thousands, so a flight keeps its pace. Falls need no bound
// of their own: none starts higher than a bounded climb reaches. The horizontal speed stays as the
// forces give it.
inline constexpr double kClimbBound = 1400;
inline constexpr double kThrowClimbBound = 350;
// Which bound holds, told of each mushroom's throw and fed the vertical speed (y down) after each
// substep.
class ClimbBound {
  public:
    void thrown() {
        throwing_ = true;
        risen_ = false;
    }
    // The vertical speed brought within the bound that holds; nothing when it already is.
    std::optional<double> bounded(double vy);

  private:
    bool throwing_ = false;  // from a throw until the climb it gave is over
    bool risen_ = false;     // the throw's climb has begun (the hit may find the rock falling)
};
// The bound holds once the rock is out of the stem's reach (its length from the pivot and the
// rock's own size), so that a steep launch leaves along the stem instead of being pressed into it.
inline constexpr double kLauncherReach = 300;
bool clearOfLauncher(double rockX, double rockY);

// The camera. Slow, the view keeps the rock at the middle of the content area (x 270) with the
// smoothing 4; flying right faster, it lets the rock drift left so that the course ahead shows,
// fully from kLeadSpeed on, and closes in twice as fast. kRockReach is how far the rock's
// picture reaches from its centre at any frame and turn (half the diagonal of its largest frame).
inline constexpr double kSlowSpeed = 300;
inline constexpr double kLeadSpeed = 900;
inline constexpr double kLead = 200;
inline constexpr double kRockReach = 75;
inline constexpr double kViewEdgeGap = 10;  // between the rock's reach and the screen's edge
// The farthest the screen's edges move over the world in one frame: the rock's way at the
// physics' top speed and half the lead, the most one smoothing step closes.
inline constexpr double kMostViewMove = 7200.0 / 30 + kLead / 2;
// 0 when slow, 1 from kLeadSpeed on, linear between: how much of the lead applies.
double leadShare(double vx);
// Where on the screen (content x) the view wants the rock at this horizontal speed, given the
// screen's left edge.
double wantedRockScreenX(double vx, double screenLeft);
// The share of the remaining distance the view closes each frame is 1 / this.
double cameraSmoothing(double vx);

// The rock has come to rest: nearly still on the ground, or still to the nearest whole unit
// anywhere above the bottom of the content area.
bool isStopped(double vx, double vy, bool onGround, double rockY);
// A small push that keeps a rolling rock from creeping backwards.
std::optional<Force> forwardPush(double vx);
// Braking on the ground: only a rock moving right is braked.
std::optional<Force> groundDrag(double vx, double dragPercent);
Force mudForce(double vx, double vy);
// d: the rock's x minus the mushroom's x.
Force mushroomForce(double vx, double vy, double d, double boost);
// markerOffset: the power marker's x minus the bar's x.
Force launchForce(double markerOffset, double angleDegrees, double factor);
// Clamped to the steepest angle.
double clampLaunchAngle(double angleDegrees);

// One booster step on a gauge holding `energy` percent.
struct BoosterStep {
    double energy = 0;  // what is left afterwards, never below 0
    Force force;
};
BoosterStep boosterStep(double vy, double energy, const RunConstants& constants);

// The stem's rotation after a drag from (x1, y1) to (x2, y2) around the pivot; nothing when the
// candidate leaves the open range (-50, 0).
std::optional<double> dragRotation(double rotation, double px, double py, double x1, double y1,
                                   double x2, double y2);

// The power marker's walk in tenths of the bar, turning at both ends. Counting steps rather than
// adding up tenths keeps the marker from drifting past the bar's end.
struct Swing {
    int step = 0;  // the marker stands step / 10 of the bar from its left end
    bool movingRight = true;
    double offset(double barWidth) const { return step * barWidth / 10; }
};
Swing swingStep(Swing swing, double barWidth);

double runHeight(double rockY, double groundLevelAtLaunch);
double runDistance(double rockX, double distanceOrigin);
double roundedScore(double score);  // to the nearest whole number, halves upwards

// Course placement.
bool placementDue(double runDistance, double lastAt, double spacing);
int wrapIndex(int index, int wrapAt);      // back to 1 when the index reaches wrapAt
int lastPlaced(int nextIndex, int count);  // the entry before the next one, cycling
// The overlap nudge: the obstacle's new x, 10 units clear of the other object.
double nudgedX(double obstacleX, double obstacleWidth, double otherX, double otherWidth);
// Remainder with the sign of b.
double floorMod(double a, double b);
// An icon's opacity for an object dx ahead of the rock (dx > 0); fully opaque within 400.
double indicatorOpacity(double dx);

// A random whole number from m to n, both ends cut towards zero first. Far-off ends are held
// within what an int carries, and reversed ends are swapped, so no input can misbehave.
int randomWhole(engine::Random& random, double m, double n);

}  // namespace game
