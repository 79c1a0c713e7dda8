/*
 * Checks the rules that turn a stored record, which may be absent or incomplete, into one the game
 * can work with, and the readers that take single fields out of it. The fallback tests pass an
 * optional record to one function and compare the whole result, so a field too many fails just as
 * a missing one does. No test touches a file or changes shared state, so their order doesn't
 * matter. The last test walks a copy and its original side by side.
 */
#include "shell/records.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "shell/utils.h"

namespace {

using shell::Record;
using shell::UpgradeReader;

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

// The readers differ in when they give up on a record: testsBounce returns the full defaults as
// soon as "bounce" is absent, anyRecord only when there is no record at all. A record that is kept
// gets a powerUpLeft of 0 if it has none. So {energy 4, powerUpLeft 9} becomes all zeros for the
// first reader and comes back unchanged from the second.
TEST(Records, UpgradePointsByReader) {
    const Record levels = {{"bounce", 2}, {"energy", 1}, {"spore", 3}};
    Record levelsWithPoints = levels;
    // Only powerUpLeft is filled in. Gravity, point and power stay absent, so four fields are
    // expected here and not seven.
    levelsWithPoints["powerUpLeft"] = 0;
    const Record noBounce = {{"energy", 4}, {"powerUpLeft", 9}};
    struct Case {
        const char* what;
        std::optional<Record> stored;
        UpgradeReader reader;
        Record expected;
    };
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

// One field without the other is dropped, not completed: a lone highScoreX of 1200 comes back as 0
// and 0.
TEST(Records, HighScoreNeedsBothFields) {
    const Record both = {{"highScoreX", 1200}, {"highScoreY", 87.25}};
    EXPECT_EQ(shell::highScoreRecordFor(both), both);
    EXPECT_EQ(shell::highScoreRecordFor(Record{{"highScoreX", 1200}}),
              shell::defaultHighScoreRecord());
    EXPECT_EQ(shell::highScoreRecordFor(Record{{"highScoreY", 8}}),
              shell::defaultHighScoreRecord());
    EXPECT_EQ(shell::highScoreRecordFor(std::nullopt), shell::defaultHighScoreRecord());
}

TEST(Records, FacebookRecordIsEmptyWhenMissing) {
    EXPECT_EQ(shell::facebookSettingsFor(std::nullopt), Record::object());
    const Record login = {{"id", "1000123"}, {"access_token", "t"}};
    EXPECT_EQ(shell::facebookSettingsFor(login), login);
}

// A reader gives the caller's fallback when the field is absent, of an unusable type or out of
// range. The fraction of 2.9 is cut off to give 2, while 1e300 fits no int and so yields -1. A
// value that is no object, like the array in the last check, has no fields and gives the fallback
// too.
TEST(Records, FieldReadersNeverThrowOnOddTypes) {
    const Record odd = {{"bounce", "three"}, {"power", 2.9}, {"sound", 1}, {"big", 1e300}};
    EXPECT_EQ(shell::intField(odd, "bounce"), 0);
    EXPECT_EQ(shell::intField(odd, "power"), 2);
    EXPECT_EQ(shell::intField(odd, "big", -1), -1);
    EXPECT_EQ(shell::intField(odd, "missing", 5), 5);
    EXPECT_TRUE(shell::boolField(odd, "sound", true));
    EXPECT_DOUBLE_EQ(shell::numberField(Record::array(), "x", 3), 3);
}

// A copy holds every value of the original, nested ones included, each of its own kind (a whole
// number stays whole, an unsigned one unsigned); a value that is no record comes back as it is.
// And changing the copy leaves the original as it was.
TEST(Records, DeepCopyIsIndependent) {
    const Record original = {
        {"levels", {{"bounce", 1}, {"deeper", {{"list", {1, 2.5, "three", nullptr, true}}}}}},
        {"list", {1, {{"inside", Record::array()}}}},
        {"whole", 3},
        {"real", 3.0},
        {"unsigned", 4u},
        {"empty", Record::object()},
    };
    const Record copy = shell::lh_deepcopy(original);
    // Equal text is not enough: a signed and an unsigned 4 both print as "4", so the walk below
    // compares the types as well.
    EXPECT_EQ(copy.dump(), original.dump());
    std::vector<std::pair<const Record*, const Record*>> pending = {{&original, &copy}};
    while (!pending.empty()) {
        // The pair is copied out, since pop_back destroys the element it came from.
        auto [from, to] = pending.back();
        pending.pop_back();
        ASSERT_EQ(from->type(), to->type()) << from->dump();
        // With equal sizes, finding each key of the original in the copy proves that the two key
        // sets are the same.
        ASSERT_EQ(from->size(), to->size()) << from->dump();
        if (from->is_object()) {
            for (auto it = from->begin(); it != from->end(); ++it) {
                // This has to come before the lookup below, because operator[] on a const object
                // must not be given an absent key.
                ASSERT_TRUE(to->contains(it.key())) << it.key();
                pending.emplace_back(&*it, &(*to)[it.key()]);
            }
        } else if (from->is_array()) {
            for (size_t i = 0; i < from->size(); ++i) pending.emplace_back(&(*from)[i], &(*to)[i]);
        }
    }

    Record changed = shell::lh_deepcopy(original);
    // The two changes reach through objects and lists at several depths, so a level shared between
    // copy and original would show up in the checks that follow.
    changed["levels"]["deeper"]["list"][0] = 9;
    changed["list"][1]["inside"].push_back(3);
    EXPECT_EQ(original["levels"]["deeper"]["list"][0], 1);
    EXPECT_TRUE(original["list"][1]["inside"].empty());

    for (const Record& plain : {Record(42), Record("text"), Record(nullptr), Record(2.5)}) {
        EXPECT_EQ(shell::lh_deepcopy(plain).dump(), plain.dump());
    }
}

}  // namespace
