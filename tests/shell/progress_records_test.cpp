/*
 * Runs the layer that turns stored records into typed upgrade levels and a typed best result, and
 * back again. The fixture writes raw records through the same storage that the tested object uses,
 * so a test can prepare any file content, call the typed methods, then look at what was left on
 * disk. The upgrade levels live in the record "u" and the best result in "a". Reading comes in two
 * forms: the find methods give nothing when a record does not qualify, while the load methods put
 * the defaults in its place.
 */
#include "shell/progress_records.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "shell/settings.h"
#include "shell/storage.h"

namespace {

using shell::HighScoreRecord;
using shell::Record;
using shell::UpgradeLevels;
using shell::UpgradeReader;

class ProgressRecordsTest : public ::testing::Test {
  protected:
    void store(const char* name, const Record& record) {
        ASSERT_TRUE(storage.saveTable(record, name));
    }
    // An absent or unreadable table becomes the text "none", which equals no object, so a
    // comparison fails and shows that text instead of throwing.
    Record stored(const char* name) const { return storage.loadTable(name).value_or("none"); }

    // Members are built in the order declared: the storage needs the folder's path and the
    // progress object needs the storage, so this order must stay.
    test_util::TempDir dir;
    shell::Storage storage{dir.path(), "3f2a9c0d81b74e55a0c6d2e9f1b3a7c4",
                           shell::GameSettings::kDefaultStorageKey,
                           shell::GameSettings::kDefaultCloudKey};
    shell::ProgressRecords progress{storage};
};

// testsBounce accepts a record only if it has a bounce field, while anyRecord accepts whatever
// record could be read, even an empty one.
TEST_F(ProgressRecordsTest, UpgradeLevelsByTheDefaultsRuleOfEachReader) {
    const UpgradeLevels fresh;
    struct Case {
        const char* what;
        std::optional<Record> stored;  // nothing: no file
        // The result expected from each reader; nothing means that the reader rejects the record.
        std::optional<UpgradeLevels> testsBounce, anyRecord;
    };
    // In "odd values" a text and a negative number both become 0, 2.9 is cut to 2 and 1e300 is
    // capped at 9007199254740992, which is 2 to the power 53. The bounce there is useless as a
    // number, but its presence still satisfies testsBounce. A nested bounce, in contrast, does not
    // survive storage and so counts as missing.
    const std::vector<Case> cases = {
        {"no file", std::nullopt, std::nullopt, std::nullopt},
        {"empty record", Record::object(), std::nullopt, fresh},
        {"levels, no points", Record{{"bounce", 2}, {"spore", 3}},
         UpgradeLevels{.bounce = 2, .spore = 3}, UpgradeLevels{.bounce = 2, .spore = 3}},
        {"no bounce", Record{{"energy", 4}, {"powerUpLeft", 9}}, std::nullopt,
         UpgradeLevels{.energy = 4, .powerUpLeft = 9}},
        {"odd values", Record{{"bounce", "three"}, {"power", 2.9}, {"point", -4}, {"spore", 1e300}},
         UpgradeLevels{.power = 2, .spore = 9007199254740992},
         UpgradeLevels{.power = 2, .spore = 9007199254740992}},
        {"bounce of another kind", Record{{"bounce", {{"deep", 1}}}, {"energy", 1}}, std::nullopt,
         UpgradeLevels{.energy = 1}},
    };
    for (const Case& c : cases) {
        // Without this, the record of the previous case would still be there for a case that
        // stores nothing.
        std::filesystem::remove(dir.path() / "u");
        if (c.stored) store("u", *c.stored);
        EXPECT_EQ(progress.findUpgradeLevels(UpgradeReader::testsBounce), c.testsBounce) << c.what;
        EXPECT_EQ(progress.findUpgradeLevels(UpgradeReader::anyRecord), c.anyRecord) << c.what;
        EXPECT_EQ(progress.loadUpgradeLevels(UpgradeReader::testsBounce),
                  c.testsBounce.value_or(fresh))
            << c.what;
    }
}

// Half a best result counts as none: with only highScoreX stored, the 1200 is not reported and the
// load method gives a default record.
TEST_F(ProgressRecordsTest, HighScoreNeedsBothFields) {
    EXPECT_EQ(progress.findHighScoreRecord(), std::nullopt);
    store("a", Record{{"highScoreX", 1200}});
    EXPECT_EQ(progress.findHighScoreRecord(), std::nullopt);
    EXPECT_EQ(progress.loadHighScoreRecord(), HighScoreRecord{});
    store("a", Record{{"highScoreX", 1200}, {"highScoreY", 87.25}});
    EXPECT_EQ(progress.findHighScoreRecord(), (HighScoreRecord{1200, 87.25}));
}

TEST_F(ProgressRecordsTest, StoresKeepPlainFieldsTheGameDoesNotKnowAndDropOthers) {
    store("u", Record{{"bounce", 1},
                      {"note", "kept"},
                      {"flag", true},
                      {"count", 7.5},
                      {"list", {1, 2}},
                      {"nested", {{"a", 1}}}});
    // Saving merges into the stored record: bounce goes from 1 to 2, levels left unset are written
    // as 0, and unknown texts, flags and numbers stay. The list and the nested object do not come
    // back.
    ASSERT_TRUE(progress.saveUpgradeLevels(UpgradeLevels{.bounce = 2, .powerUpLeft = 5}));
    EXPECT_EQ(stored("u"), (Record{{"bounce", 2},
                                   {"energy", 0},
                                   {"gravity", 0},
                                   {"point", 0},
                                   {"power", 0},
                                   {"spore", 0},
                                   {"powerUpLeft", 5},
                                   {"note", "kept"},
                                   {"flag", true},
                                   {"count", 7.5}}));

    store("a", Record{{"highScoreX", 10}, {"highScoreY", 3.5}, {"when", "today"}});
    ASSERT_TRUE(progress.saveHighScoreRecord(HighScoreRecord{1234, 412.75}));
    const Record best = stored("a");
    EXPECT_EQ(best, (Record{{"highScoreX", 1234}, {"highScoreY", 412.75}, {"when", "today"}}));
    // Equality does not tell 1234 from 1234.0, so the stored number type needs a check of its own.
    EXPECT_TRUE(best["highScoreX"].is_number_integer());  // a score is written as a whole number
}

// Reset leaves two readable, empty records rather than no records, and an empty one has neither a
// bounce nor a score for the find methods to accept.
TEST_F(ProgressRecordsTest, ResetEmptiesBothRecords) {
    ASSERT_TRUE(progress.saveUpgradeLevels(UpgradeLevels{.bounce = 2}));
    ASSERT_TRUE(progress.saveHighScoreRecord(HighScoreRecord{5, 6}));
    ASSERT_TRUE(progress.reset());
    EXPECT_EQ(stored("u"), Record::object());
    EXPECT_EQ(stored("a"), Record::object());
    EXPECT_EQ(progress.findUpgradeLevels(UpgradeReader::testsBounce), std::nullopt);
    EXPECT_EQ(progress.findHighScoreRecord(), std::nullopt);
}

}  // namespace
