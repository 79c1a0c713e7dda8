/*
 * Loads both records, hands their values out as levels and best results, and merges a run's
 * outcome into copies for saving. loadBest() must run before store(), which starts from the record
 * loadBest() kept.
 */
#include "game/run_records.h"

#include "shell/storage.h"

namespace game {

RunRecords::RunRecords(shell::Storage& storage)
    : storage_(storage),
      upgradeRecord_(shell::upgradePointsFor(storage.loadTable(shell::kUpgradeFile),
                                             shell::UpgradeReader::testsBounce)),
      levels_(upgrades::fromRecord(upgradeRecord_)) {}

HighScore RunRecords::loadBest() {
    highScoreStored_ = shell::highScoreRecordFor(storage_.loadTable(shell::kHighScoreFile));
    return HighScore{shell::numberField(highScoreStored_, "highScoreX"),
                     shell::numberField(highScoreStored_, "highScoreY")};
}

void RunRecords::store(const RunModel& run) {
    shell::Record points = upgradeRecord_;
    // Only this field is taken from the run; the others are written as upgradeRecord_ holds them.
    if (run.state().powerUpsCollected > 0) points["powerUpLeft"] = run.levels().powerUpLeft;
    storage_.saveTable(points, shell::kUpgradeFile);

    shell::Record best = highScoreStored_;
    const HighScore& now = run.best();
    // Compared as numbers first, so an unchanged field keeps its stored form.
    if (now.highScoreX != shell::numberField(best, "highScoreX")) {
        best["highScoreX"] = static_cast<int64_t>(now.highScoreX);
    }
    if (now.highScoreY != shell::numberField(best, "highScoreY")) {
        best["highScoreY"] = now.highScoreY;
    }
    storage_.saveTable(best, shell::kHighScoreFile);
}

}  // namespace game
