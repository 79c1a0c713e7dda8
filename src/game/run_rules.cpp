/*
 * Turns speeds, positions and upgrade levels into the forces, limits, scores and placements of a
 * run. Apart from ClimbBound, which remembers a throw between substeps, and randomWhole, which
 * draws from the caller's generator, results depend on the arguments alone. y grows downwards, so
 * a negative vy or force y points up. An empty optional tells the caller to leave the value as it
 * is.
 */
#include "game/run_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/random.h"

namespace game {

RunConstants constantsFor(const upgrades::UpgradeLevels& levels) {
    RunConstants c;
    static_cast<upgrades::RunTuning&>(c) = upgrades::tuningFor(levels);
    return c;
}

std::optional<double> ClimbBound::bounded(double vy) {
    if (throwing_) {
        if (vy < 0) {
            risen_ = true;
        } else if (risen_) {
            // Only a climb that has begun can end the throw: speeds 200, -900, 0 after a hit give
            // nothing, -350, then the return to kClimbBound.
            throwing_ = false;
        }
    }
    const double bound = throwing_ ? kThrowClimbBound : kClimbBound;
    if (vy < -bound) return -bound;
    return std::nullopt;
}

bool clearOfLauncher(double rockX, double rockY) {
    return std::hypot(rockX - kStemPivotX, rockY - kStemPivotY) > kLauncherReach;
}

double leadShare(double vx) {
    return std::clamp((vx - kSlowSpeed) / (kLeadSpeed - kSlowSpeed), 0.0, 1.0);
}

double wantedRockScreenX(double vx, double screenLeft) {
    const double middle = kContentWidth / 2;
    const double leftmost = screenLeft + kRockReach + kViewEdgeGap;
    // With the screen's left edge at 0, speed 600 wants x 170; speed 900 would want 70 but is held
    // at 85, so the rock's picture stays clear of the edge.
    return std::min(middle, std::max(middle - kLead * leadShare(vx), leftmost));
}

double cameraSmoothing(double vx) {
    return 4 - 2 * leadShare(vx);
}

bool isStopped(double vx, double vy, bool onGround, double rockY) {
    if (std::abs(vx) < 1 && std::abs(vy) < 1 && onGround) return true;
    // Each speed must lie from -0.5 up to, but not including, 0.5.
    return std::floor(vx + 0.5) == 0 && std::floor(vy + 0.5) == 0 && rockY < kContentHeight;
}

std::optional<Force> forwardPush(double vx) {
    if (vx < 1) return Force{std::abs(vx), 0};
    return std::nullopt;
}

std::optional<Force> groundDrag(double vx, double dragPercent) {
    if (vx > 0) return Force{-vx * dragPercent / 100, 0};
    return std::nullopt;
}

Force mudForce(double vx, double vy) {
    return {-1.5 * vx, -1.5 * vy};
}

Force mushroomForce(double vx, double vy, double d, double boost) {
    double fy = -vx + (-std::abs(vy) - 500) * boost;
    // fy is normally upwards, so both terms push right. With vx 400, vy 300, d 0 and boost 10, fy
    // is -8400 and fx 16800; each unit of d adds 1% of fy's size.
    double fx = std::abs(fy) - (100 + d) / 100 * fy;
    return {std::max(fx, 0.0), fy};
}

Force launchForce(double markerOffset, double angleDegrees, double factor) {
    double p = std::max(markerOffset, 0.0) * 0.1;
    double a = angleDegrees * std::numbers::pi / 180;
    return {200 * p * std::cos(a) * factor, 200 * p * std::sin(a) * factor};
}

double clampLaunchAngle(double angleDegrees) {
    return angleDegrees < -50 ? -50 : angleDegrees;
}

BoosterStep boosterStep(double vy, double energy, const RunConstants& constants) {
    BoosterStep step;
    // With a lift of 25 this steers vy towards -250: falling at 100 gives -350, while climbing at
    // 400 gives 150, a push down.
    step.force = {constants.boosterPushX, -(vy + constants.boosterLift * 10)};
    step.energy = std::max(energy - constants.boosterDrain, 0.0);
    return step;
}

std::optional<double> dragRotation(double rotation, double px, double py, double x1, double y1,
                                   double x2, double y2) {
    constexpr double kDegrees = 180 / std::numbers::pi;
    double alpha = std::atan2(y1 - py, x1 - px) * kDegrees;
    double beta = std::atan2(y2 - py, x2 - px) * kDegrees;
    // The stem turns by the angle the touch swept around the pivot: from 10 to 0 degrees takes
    // rotation -20 to -30.
    double candidate = rotation - (alpha - beta);
    if (candidate > -50 && candidate < 0) return candidate;
    return std::nullopt;
}

Swing swingStep(Swing swing, double barWidth) {
    swing.step += swing.movingRight ? 1 : -1;
    double offset = swing.offset(barWidth);
    // On a bar 132 wide a step is 13.2, so the marker turns at steps 10 and 0.
    if (offset >= barWidth) {
        swing.movingRight = false;
    } else if (offset <= 5) {
        swing.movingRight = true;
    }
    return swing;
}

double runHeight(double rockY, double groundLevelAtLaunch) {
    // Zero when the rock stands 41 above the stored ground level.
    return std::abs(rockY - groundLevelAtLaunch + 41);
}

double runDistance(double rockX, double distanceOrigin) {
    return std::max((rockX - distanceOrigin) / 10, 0.0);
}

double roundedScore(double score) {
    return std::floor(score + 0.5);
}

bool placementDue(double distance, double lastAt, double spacing) {
    return distance - lastAt > spacing;
}

int wrapIndex(int index, int wrapAt) {
    return index >= wrapAt ? 1 : index;
}

int lastPlaced(int nextIndex, int count) {
    return nextIndex <= 1 ? count : nextIndex - 1;
}

double nudgedX(double obstacleX, double obstacleWidth, double otherX, double otherWidth) {
    // Positions are centres, hence the half widths. An obstacle 80 wide at 500 against one 100
    // wide at 480 moves to 580; equal positions send it left.
    if (obstacleX > otherX) return otherX + otherWidth / 2 + 10 + obstacleWidth / 2;
    return otherX - otherWidth / 2 - 10 - obstacleWidth / 2;
}

double floorMod(double a, double b) {
    double r = std::fmod(a, b);
    // fmod takes the sign of a, so -1 by 5 is shifted from -1 to 4.
    if (r != 0 && (r < 0) != (b < 0)) r += b;
    return r;
}

double indicatorOpacity(double dx) {
    return std::min(200 / dx * 2, 1.0);
}

namespace {
constexpr double kWholeLimit = 1e9;
}  // namespace

int randomWhole(engine::Random& random, double m, double n) {
    auto whole = [](double v) {
        // NaN passes through clamp, and converting it to int is undefined, so it is caught first.
        if (std::isnan(v)) return 0;
        return static_cast<int>(std::trunc(std::clamp(v, -kWholeLimit, kWholeLimit)));
    };
    int low = whole(m), high = whole(n);
    if (low > high) std::swap(low, high);
    return random.range(low, high);
}

}  // namespace game
