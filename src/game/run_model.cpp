/*
 * Turns rock positions into score quantities while the run lasts, then settles score, best and
 * credited points in finish().
 */
#include "game/run_model.h"

namespace game {

RunModel::RunModel(const upgrades::UpgradeLevels& levels, const shell::HighScoreRecord& best)
    : levels_(levels), constants_(constantsFor(levels)), best_(best) {}

void RunModel::measure(double rockX, double rockY) {
    state_.runHeight = runHeight(rockY, state_.groundLevelAtLaunch);
    state_.runDistance = runDistance(rockX, state_.distanceOrigin);
    if (state_.runHeight > best_.highScoreY) best_.highScoreY = state_.runHeight;
}

bool RunModel::finish() {
    const double f = shownScore();
    finalScore_ = static_cast<int64_t>(f);
    // Credits the model's own copy of the levels, which RunRecords::store reads; a second finish()
    // would credit the same power-ups again.
    if (state_.powerUpsCollected > 0) upgrades::credit(levels_, state_.powerUpsCollected);
    if (!(best_.highScoreX < f)) return false;
    best_.highScoreX = f;
    return true;
}

}  // namespace game
