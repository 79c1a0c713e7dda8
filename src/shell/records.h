// The saved records and the defaults rule every reader applies to what loadTable gave.
// Records are JSON objects: plain values, so a copy is a deep copy.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace shell {

using Record = nlohmann::json;

// File names of the four records.
inline constexpr const char* kUpgradeFile = "u";
inline constexpr const char* kHighScoreFile = "a";
inline constexpr const char* kPrefFile = "pref";
inline constexpr const char* kFacebookFile = "b";

enum class UpgradeReader {
    testsBounce,  // run set-up, upgrade screen, uploads: no `bounce` gives the defaults
    anyRecord,    // restore, invitation reward, score bonus: only a missing record does
};

Record defaultUpgradePoints();    // the seven fields, all 0
Record defaultHighScoreRecord();  // highScoreX and highScoreY, both 0
Record defaultPreferences();      // sound and tutorial, both true

// "u": `powerUpLeft` is 0 when absent (before the test); other fields stay as stored.
Record upgradePointsFor(const std::optional<Record>& stored, UpgradeReader reader);
// "a": missing either field gives both 0.
Record highScoreRecordFor(const std::optional<Record>& stored);
// "pref": missing `sound` or `tutorial` gives both true.
Record preferencesFor(const std::optional<Record>& stored);
// "b": missing gives an empty record.
Record facebookSettingsFor(const std::optional<Record>& stored);

// A field as a number, or `fallback` when absent or not a number: readers never throw on a
// record that was stored with an odd type.
double numberField(const Record& record, std::string_view key, double fallback = 0);
int intField(const Record& record, std::string_view key, int fallback = 0);
bool boolField(const Record& record, std::string_view key, bool fallback);

}  // namespace shell
