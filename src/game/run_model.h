// The run as numbers: its flags, counters and course positions, its tuning, the best results it
// may raise, and the one place its score is summed. No display objects, no bodies.
#pragma once

#include <cstdint>
#include <optional>

#include "game/run_rules.h"
#include "shell/progress_records.h"
#include "upgrades/upgrade_rules.h"

namespace game {

// The run's flags, counters and course positions. Indices count from 1, as the pools do.
struct RunState {
    bool isLaunched = false;
    bool isRunOver = false;
    bool isOnGround = false;
    bool isBoosting = false;
    bool cameraFollowing = false;
    double launchAngle = 0;
    double distanceOrigin = 0;
    double groundLevelAtLaunch = 0;
    double runDistance = 0;
    double runHeight = 0;
    double leafPointBonus = 0;
    int powerUpsCollected = 0;
    double lastMudAt = 0, lastMushroomAt = 0, lastPowerUpAt = 0, lastLeafPointAt = 0,
           lastCloudAt = 0;
    int mudIndex = 1, mushroomIndex = 1, powerUpIndex = 1, leafPointIndex = 1;
    int cloudGroupIndex = 1;
    int groundPairIndex = 1;
    double groundFrontEdge = 0;
    bool indicatorMovingRight = true;
};

class RunModel {
  public:
    RunModel(const upgrades::UpgradeLevels& levels, const shell::HighScoreRecord& best);

    RunState& state() { return state_; }
    const RunState& state() const { return state_; }
    const RunConstants& constants() const { return constants_; }
    const upgrades::UpgradeLevels& levels() const { return levels_; }
    const shell::HighScoreRecord& best() const { return best_; }

    double score() const { return state_.runDistance + state_.leafPointBonus; }
    bool isOver() const { return state_.isRunOver; }
    // The score as the player reads it: whole, halves upwards.
    double shownScore() const { return roundedScore(score()); }

    // Distance and height from where the rock stands; the greatest height is kept.
    void measure(double rockX, double rockY);
    // Closes the run: its final score, a new best when it beats the stored one, and the
    // power-ups credited as upgrade points. True when the best was raised.
    bool finish();
    // The final score of a finished run.
    std::optional<int64_t> finalScore() const { return finalScore_; }

  private:
    RunState state_;
    upgrades::UpgradeLevels levels_;
    RunConstants constants_;
    shell::HighScoreRecord best_;
    std::optional<int64_t> finalScore_;
};

}  // namespace game
