// The two records a run reads and writes: "u" (upgrade levels and points) and "a" (best
// results). Both are written back as they were read with the run's changes, so that fields this
// game does not know stay.
#pragma once

#include "game/run_model.h"
#include "shell/records.h"
#include "upgrades/upgrade_rules.h"

namespace shell {
class Storage;
}

namespace game {

class RunRecords {
  public:
    explicit RunRecords(shell::Storage& storage);

    // "u", read when the run is made.
    const upgrades::UpgradeLevels& levels() const { return levels_; }
    // "a", read when the run is created.
    HighScore loadBest();
    // Both records, changed or not. A store that fails is not retried.
    void store(const RunModel& run);

  private:
    shell::Storage& storage_;
    shell::Record upgradeRecord_;
    upgrades::UpgradeLevels levels_;
    shell::Record highScoreStored_;
};

}  // namespace game
