/*
 * Checks the functions that work on records in memory, with no storage involved. Given a record or
 * nothing, one group decides whether the record is used, completed or replaced by defaults.
 * Another group reads single fields and falls back when the value has the wrong type, and a deep
 * copy keeps nested data apart. The expected values for upgrades are built on the default record,
 * whose content the first test pins down.
 */
#include "shell/records.h"

#include <gtest/gtest.h>

#include "shell/utils.h"

namespace {

using shell::Record;
using shell::UpgradeReader;

// The answer expected whenever a reader turns a record down, so a change of the defaults shows in
// the first test before it blurs the table further down.
const Record kZeros = shell::defaultUpgradePoints();

TEST(Records, DefaultsHaveEveryField) {
    EXPECT_EQ(kZeros, (Record{{"bounce", 0},
                              {"energy", 0},
                              {"gravity", 0},
                              {"point", 0},
                              {"power", 0},
                              {"spore", 0},
                              {"powerUpLeft", 0}}));
    EXPECT_EQ(shell::defaultHighScoreRecord(), (Record{{"highScoreX", 0}, {"highScoreY", 0}}));
    EXPECT_EQ(shell::defaultPreferences(), (Record{{"sound", true}, {"tutorial", true}}));
}

TEST(Records, UpgradePointsByReader) {
    // Gravity, point and power are left out on purpose: an accepted record gains only powerUpLeft,
    // and other absent levels are not filled in.
    const Record levels = {{"bounce", 2}, {"energy", 1}, {"spore", 3}};
    Record levelsWithPoints = levels;
    levelsWithPoints["powerUpLeft"] = 0;
    const Record noBounce = {{"energy", 4}, {"powerUpLeft", 9}};
    struct Case {
        const char* what;
        std::optional<Record> stored;
        UpgradeReader reader;
        Record expected;
    };
    // The two readers part ways on a record without bounce. For {energy 4, powerUpLeft 9} the
    // testing reader discards both values and gives all zeros, while anyRecord returns the record
    // as it is. An empty record gives seven zeros with the first and powerUpLeft alone with the
    // second.
    const std::vector<Case> cases = {
        {"missing, testing", std::nullopt, UpgradeReader::testsBounce, kZeros},
        {"missing, any", std::nullopt, UpgradeReader::anyRecord, kZeros},
        {"empty, testing", Record::object(), UpgradeReader::testsBounce, kZeros},
        {"empty, any", Record::object(), UpgradeReader::anyRecord, Record{{"powerUpLeft", 0}}},
        {"no bounce, testing", noBounce, UpgradeReader::testsBounce, kZeros},
        {"no bounce, any", noBounce, UpgradeReader::anyRecord, noBounce},
        {"no powerUpLeft, testing", levels, UpgradeReader::testsBounce, levelsWithPoints},
        {"no powerUpLeft, any", levels, UpgradeReader::anyRecord, levelsWithPoints},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::upgradePointsFor(c.stored, c.reader), c.expected) << c.what;
    }
}

// The pair is taken or refused as a whole, so a lone 1200 or a lone 8 is never combined with a
// default for the other field.
TEST(Records, HighScoreNeedsBothFields) {
    const Record both = {{"highScoreX", 1200}, {"highScoreY", 87.25}};
    EXPECT_EQ(shell::highScoreRecordFor(both), both);
    EXPECT_EQ(shell::highScoreRecordFor(Record{{"highScoreX", 1200}}),
              shell::defaultHighScoreRecord());
    EXPECT_EQ(shell::highScoreRecordFor(Record{{"highScoreY", 8}}),
              shell::defaultHighScoreRecord());
    EXPECT_EQ(shell::highScoreRecordFor(std::nullopt), shell::defaultHighScoreRecord());
}

// Unlike the upgrade and score readers, this one requires no field: a stored record passes through
// unchanged.
TEST(Records, FacebookRecordIsEmptyWhenMissing) {
    EXPECT_EQ(shell::facebookSettingsFor(std::nullopt), Record::object());
    const Record login = {{"id", "1000123"}, {"access_token", "t"}};
    EXPECT_EQ(shell::facebookSettingsFor(login), login);
}

TEST(Records, FieldReadersNeverThrowOnOddTypes) {
    // Each value strains a reader differently: a text where a number is wanted gives the fallback,
    // 2.9 is cut to 2, and 1e300 does not fit an int, so the caller's -1 comes back instead of a
    // capped value.
    const Record odd = {{"bounce", "three"}, {"power", 2.9}, {"sound", 1}, {"big", 1e300}};
    EXPECT_EQ(shell::intField(odd, "bounce"), 0);
    EXPECT_EQ(shell::intField(odd, "power"), 2);
    EXPECT_EQ(shell::intField(odd, "big", -1), -1);
    EXPECT_EQ(shell::intField(odd, "missing", 5), 5);
    EXPECT_TRUE(shell::boolField(odd, "sound", true));
    // A list has no named fields, so even a record of the wrong overall kind leads to the
    // fallback.
    EXPECT_DOUBLE_EQ(shell::numberField(Record::array(), "x", 3), 3);
}

// Both a nested object and a list are changed in the copy, because a copy of the top level alone
// could still share them. A plain value such as 42 is copied too.
TEST(Records, DeepCopyIsIndependent) {
    Record original = {{"levels", {{"bounce", 1}}}, {"list", {1, 2}}};
    Record copy = shell::lh_deepcopy(original);
    copy["levels"]["bounce"] = 9;
    copy["list"].push_back(3);
    EXPECT_EQ(original["levels"]["bounce"], 1);
    EXPECT_EQ(original["list"].size(), 2u);
    EXPECT_EQ(shell::lh_deepcopy(Record(42)), 42);
}

}  // namespace
