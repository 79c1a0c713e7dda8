// The player's progress, typed: record "u" (the upgrade levels and the points in hand) and
// record "a" (the best results). Every reader and writer of these two records goes through
// ProgressRecords, which applies the defaults rule of each reader and, when it stores, keeps the
// fields this game does not know (numbers, texts and true/false; nothing else is kept).
#pragma once

#include <cstdint>
#include <optional>

#include "shell/records.h"

namespace shell {

class Storage;

enum class Upgrade { bounce, energy, gravity, point, power, spore };

// Record "u": six levels and the points in hand, all whole numbers of 0 or more.
struct UpgradeLevels {
    int64_t bounce = 0, energy = 0, gravity = 0, point = 0, power = 0, spore = 0;
    int64_t powerUpLeft = 0;

    int64_t& level(Upgrade upgrade);
    int64_t level(Upgrade upgrade) const;
    int64_t total() const;  // the six levels and the points in hand
    bool operator==(const UpgradeLevels&) const = default;
};

// Record "a".
struct HighScoreRecord {
    double highScoreX = 0;  // best score of any run, a whole number
    double highScoreY = 0;  // greatest height of any run, unrounded
    bool operator==(const HighScoreRecord&) const = default;
};

// The typed values of a record's fields, without the defaults rule: a level that is missing, not
// a number or below 0 reads as 0, fractions are cut and huge values are held at 2^53.
UpgradeLevels upgradeLevelsOf(const Record& record);
HighScoreRecord highScoreRecordOf(const Record& record);

class ProgressRecords {
  public:
    explicit ProgressRecords(Storage& storage) : storage_(storage) {}

    // Nothing when the reader's defaults rule gives the fresh record: no usable record, or (for
    // the readers that test it) no `bounce`.
    std::optional<UpgradeLevels> findUpgradeLevels(UpgradeReader reader) const;
    UpgradeLevels loadUpgradeLevels(UpgradeReader reader) const {
        return findUpgradeLevels(reader).value_or(UpgradeLevels{});
    }
    // Nothing when either field is missing.
    std::optional<HighScoreRecord> findHighScoreRecord() const;
    HighScoreRecord loadHighScoreRecord() const {
        return findHighScoreRecord().value_or(HighScoreRecord{});
    }

    // Whole records, over the fields the stored one has beside them. False when the store
    // failed.
    bool saveUpgradeLevels(const UpgradeLevels& levels);
    bool saveHighScoreRecord(const HighScoreRecord& best);
    // Both records emptied (a logout): their next readers fall back to the defaults.
    bool reset();

  private:
    Storage& storage_;
};

}  // namespace shell
