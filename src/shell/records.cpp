/*
 * Applies the defaults to records as they were loaded and reads single fields without throwing on
 * a wrong type. Each loaded record is taken whole or replaced whole by its defaults; only
 * powerUpLeft is filled in on its own. A record taken whole may still hold fields of odd types,
 * which the field readers turn into their fallback.
 */
#include "shell/records.h"

#include <string>

namespace shell {

namespace {

constexpr const char* kUpgradeFields[] = {"bounce", "energy", "gravity",    "point",
                                          "power",  "spore",  "powerUpLeft"};

bool has(const Record& record, std::string_view key) {
    return record.is_object() && record.contains(key);
}

}  // namespace

Record defaultUpgradePoints() {
    Record record = Record::object();
    for (const char* field : kUpgradeFields) record[field] = 0;
    return record;
}

Record defaultHighScoreRecord() {
    // The JSON library makes an object, not an array, of a list of pairs that each start with a
    // text.
    return Record{{"highScoreX", 0}, {"highScoreY", 0}};
}

Record defaultPreferences() {
    return Record{{"sound", true}, {"tutorial", true}};
}

Record upgradePointsFor(const std::optional<Record>& stored, UpgradeReader reader) {
    if (!stored || !stored->is_object()) return defaultUpgradePoints();
    Record record = *stored;
    if (!record.contains("powerUpLeft")) record["powerUpLeft"] = 0;
    // For {"energy": 3} this reader gets seven zeros, while anyRecord keeps energy 3 and gains
    // powerUpLeft 0.
    if (reader == UpgradeReader::testsBounce && !record.contains("bounce")) {
        return defaultUpgradePoints();
    }
    return record;
}

Record highScoreRecordFor(const std::optional<Record>& stored) {
    if (!stored || !has(*stored, "highScoreX") || !has(*stored, "highScoreY")) {
        return defaultHighScoreRecord();
    }
    return *stored;
}

Record preferencesFor(const std::optional<Record>& stored) {
    if (!stored || !has(*stored, "sound") || !has(*stored, "tutorial")) {
        return defaultPreferences();
    }
    return *stored;
}

Record facebookSettingsFor(const std::optional<Record>& stored) {
    if (!stored || !stored->is_object()) return Record::object();
    return *stored;
}

double numberField(const Record& record, std::string_view key, double fallback) {
    if (!record.is_object()) return fallback;
    auto it = record.find(key);
    if (it == record.end() || !it->is_number()) return fallback;
    return it->get<double>();
}

int intField(const Record& record, std::string_view key, int fallback) {
    double value = numberField(record, key, fallback);
    // The test is negated so that NaN, which fails both comparisons, gives the fallback too. It
    // must precede the cast, which is undefined outside int's range; inside it fractions are cut,
    // so -2.7 gives -2.
    if (!(value > -2147483648.0 && value < 2147483648.0)) return fallback;
    return static_cast<int>(value);
}

bool boolField(const Record& record, std::string_view key, bool fallback) {
    if (!record.is_object()) return fallback;
    auto it = record.find(key);
    if (it == record.end() || !it->is_boolean()) return fallback;
    return it->get<bool>();
}

}  // namespace shell
