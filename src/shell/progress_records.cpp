/*
 * Turns the stored upgrade levels and best results into typed values and back. A load asks Storage
 * for the record, decides whether it counts as absent, and then converts it field by field, so an
 * odd value becomes a number instead of an error. A save starts from the record as Storage gives
 * it now and sets the typed fields over it. One table of names serves both directions for the six
 * levels; powerUpLeft is handled beside it.
 */
#include "shell/progress_records.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "shell/storage.h"

namespace shell {

namespace {

struct LevelField {
    Upgrade upgrade;
    const char* name;
};

// A level needs an entry here as well as a case in UpgradeLevels::level: without the entry it is
// neither loaded nor saved.
constexpr std::array<LevelField, 6> kLevelFields = {{
    {Upgrade::bounce, "bounce"},
    {Upgrade::energy, "energy"},
    {Upgrade::gravity, "gravity"},
    {Upgrade::point, "point"},
    {Upgrade::power, "power"},
    {Upgrade::spore, "spore"},
}};

// Far above any real level, yet small enough that a level plus a point never overflows and
// every term of a run stays an exact double.
constexpr double kLevelCeiling = 9007199254740992.0;  // 2^53

int64_t wholeNumber(const Record& record, std::string_view field) {
    auto it = record.find(field);
    if (it == record.end() || !it->is_number()) return 0;
    // Tested before is_number_integer, which is true for unsigned values too. The limit is applied
    // before the cast: 18446744073709551615 gives 2^53, where casting first would give -1.
    if (it->is_number_unsigned())
        return static_cast<int64_t>(
            std::min(it->get<uint64_t>(), static_cast<uint64_t>(kLevelCeiling)));
    if (it->is_number_integer())
        return std::clamp<int64_t>(it->get<int64_t>(), 0, static_cast<int64_t>(kLevelCeiling));
    double v = it->get<double>();
    // NaN, infinities and negatives leave here, and the limit below comes before the cast, because
    // casting a double outside int64_t's range is undefined. So 2.9 gives 2 and 1e300 gives 2^53.
    if (!std::isfinite(v) || v <= 0) return 0;
    return static_cast<int64_t>(std::min(std::floor(v), kLevelCeiling));
}

// A best score is a whole number and is written as one; anything else as it is.
Record scoreValue(double value) {
    // 1200.0 is stored as 1200, while 12.5 stays a double. Infinity passes the floor test, so the
    // size test is what keeps it from the cast.
    if (std::floor(value) == value && std::fabs(value) < kLevelCeiling)
        return static_cast<int64_t>(value);
    return value;
}

}  // namespace

int64_t& UpgradeLevels::level(Upgrade upgrade) {
    switch (upgrade) {
        case Upgrade::bounce:
            return bounce;
        case Upgrade::energy:
            return energy;
        case Upgrade::gravity:
            return gravity;
        case Upgrade::point:
            return point;
        case Upgrade::power:
            return power;
        case Upgrade::spore:
            return spore;
    }
    return bounce;
}

int64_t UpgradeLevels::level(Upgrade upgrade) const {
    // The other overload only picks a member and writes nothing, so casting const away is sound;
    // the value is copied out.
    return const_cast<UpgradeLevels&>(*this).level(upgrade);
}

int64_t UpgradeLevels::total() const {
    // Seven values of at most 2^53, as loading gives them, add up to less than 2^56, so the sum
    // fits.
    return bounce + energy + gravity + point + power + spore + powerUpLeft;
}

UpgradeLevels upgradeLevelsOf(const Record& record) {
    UpgradeLevels levels;
    if (!record.is_object()) return levels;
    for (const LevelField& field : kLevelFields)
        levels.level(field.upgrade) = wholeNumber(record, field.name);
    levels.powerUpLeft = wholeNumber(record, "powerUpLeft");
    return levels;
}

HighScoreRecord highScoreRecordOf(const Record& record) {
    return {numberField(record, "highScoreX"), numberField(record, "highScoreY")};
}

std::optional<UpgradeLevels> ProgressRecords::findUpgradeLevels(UpgradeReader reader) const {
    auto stored = storage_.loadTable(kUpgradeFile);
    if (!stored) return std::nullopt;
    // {"energy": 3} gives nothing to this reader, but energy 3 and six zeros to an anyRecord
    // reader.
    if (reader == UpgradeReader::testsBounce && !stored->contains("bounce")) return std::nullopt;
    return upgradeLevelsOf(*stored);
}

std::optional<HighScoreRecord> ProgressRecords::findHighScoreRecord() const {
    auto stored = storage_.loadTable(kHighScoreFile);
    // Only presence is tested: a field of the wrong type still counts and reads as 0.
    if (!stored || !stored->contains("highScoreX") || !stored->contains("highScoreY"))
        return std::nullopt;
    return highScoreRecordOf(*stored);
}

bool ProgressRecords::saveUpgradeLevels(const UpgradeLevels& levels) {
    Record record = storage_.loadTable(kUpgradeFile).value_or(Record::object());
    for (const LevelField& field : kLevelFields) record[field.name] = levels.level(field.upgrade);
    record["powerUpLeft"] = levels.powerUpLeft;
    return storage_.saveTable(record, kUpgradeFile);
}

bool ProgressRecords::saveHighScoreRecord(const HighScoreRecord& best) {
    Record record = storage_.loadTable(kHighScoreFile).value_or(Record::object());
    record["highScoreX"] = scoreValue(best.highScoreX);
    record["highScoreY"] = best.highScoreY;
    return storage_.saveTable(record, kHighScoreFile);
}

bool ProgressRecords::reset() {
    // Both stores run before their results are joined; calling them inside the && would skip the
    // second when the first fails.
    const bool upgrades = storage_.saveTable(Record::object(), kUpgradeFile);
    const bool best = storage_.saveTable(Record::object(), kHighScoreFile);
    return upgrades && best;
}

}  // namespace shell
