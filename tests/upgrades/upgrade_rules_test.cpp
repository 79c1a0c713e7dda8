/*
 * Follows upgrade levels from storage to play: fromRecord turns stored JSON into levels, trade and
 * credit change them in place, and tuningFor derives the numbers of a run from them. Levels
 * written as a brace list run in the order bounce, energy, gravity, point, power, spore,
 * powerUpLeft. The last holds the unspent points, which total() counts together with the six
 * levels. Cases in the tables carry a name that is printed when they fail.
 */
#include "upgrades/upgrade_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

namespace upgrades {
namespace {

using nlohmann::json;

// The order is part of the contract, and icon and button names are built from the upgrade's own
// names: energy gives upgrade_energy, btnEnergyMinus and btnEnergyPlus.
TEST(UpgradeCatalogue, SixUpgradesInScreenOrderWithTheirNames) {
    const char* fields[] = {"bounce", "energy", "gravity", "point", "power", "spore"};
    const char* names[] = {"Bounce", "Energy", "Gravity", "Point", "Power", "Spore"};
    for (size_t i = 0; i < 6; ++i) {
        const UpgradeInfo& u = catalogue()[i];
        EXPECT_EQ(u.field, fields[i]);
        EXPECT_EQ(u.displayName, names[i]);
        EXPECT_EQ(u.icon, std::string("upgrade_") + fields[i]);
        EXPECT_EQ(u.sellButton, std::string("btn") + names[i] + "Minus");
        EXPECT_EQ(u.buyButton, std::string("btn") + names[i] + "Plus");
        // Compares addresses, so info must hand back the catalogue's own entry and not a copy of
        // it.
        EXPECT_EQ(&info(u.upgrade), &u);
    }
}

// The bounce key decides whether a record counts at all. Without it everything starts at 0, even a
// stored powerUpLeft of 9; with it, each other missing or unfit field falls back to 0 by itself.
TEST(UpgradeRecord, ReadByTheDefaultsRule) {
    struct Case {
        const char* name;
        json record;
        UpgradeLevels expected;
    };
    // In the last case text, negatives, null, booleans and arrays read as 0, a fraction loses its
    // decimals (2.9 becomes 2), and 1e300 is held at 2^53, the end of the range in which a double
    // can represent every whole number.
    const Case cases[] = {
        {"nothing loaded", json(), {}},
        {"empty object", json::object(), {}},
        {"empty array", json::array(), {}},
        {"no bounce: fresh whole", json{{"energy", 4}, {"powerUpLeft", 9}}, {}},
        {"bounce without points",
         json{{"bounce", 1},
              {"energy", 2},
              {"gravity", 3},
              {"point", 4},
              {"power", 5},
              {"spore", 6}},
         {1, 2, 3, 4, 5, 6, 0}},
        {"full",
         json{{"bounce", 0},
              {"energy", 250},
              {"gravity", 300},
              {"point", 0},
              {"power", 0},
              {"spore", 600},
              {"powerUpLeft", 7}},
         {0, 250, 300, 0, 0, 600, 7}},
        {"foreign values read as 0",
         json{{"bounce", "3"},
              {"energy", -4},
              {"gravity", 2.9},
              {"point", nullptr},
              {"power", true},
              {"spore", 1e300},
              {"powerUpLeft", json::array({1})}},
         {0, 0, 2, 0, 0, int64_t{1} << 53, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fromRecord(c.record), c.expected) << c.name;
        // Usable means only an object that has bounce, whatever its value: the record with the
        // text "3" there still passes.
        EXPECT_EQ(isUsableRecord(c.record), c.record.is_object() && c.record.contains("bounce"))
            << c.name;
    }
}

TEST(UpgradeRecord, WritesEveryFieldAndReadsItBack) {
    const UpgradeLevels levels{1, 2, 3, 4, 5, 6, 7};
    const json record = toRecord(levels);
    EXPECT_EQ(record, (json{{"bounce", 1},
                            {"energy", 2},
                            {"gravity", 3},
                            {"point", 4},
                            {"power", 5},
                            {"spore", 6},
                            {"powerUpLeft", 7}}));
    // Going through text matters because the parser stores non-negative whole numbers as unsigned,
    // while the literals above are signed; the reader has to take both.
    EXPECT_EQ(fromRecord(json::parse(record.dump())), levels);
    // Fresh levels must be written with bounce even at 0, or the record would not count as usable
    // when read again.
    EXPECT_TRUE(isUsableRecord(toRecord(UpgradeLevels{})));
}

// A trade moves one point between a level and powerUpLeft. With no points left both directions are
// ignored, so even a level of 3 cannot be sold. Selling at level 0 gives unchanged instead; both
// results leave the levels as they were.
TEST(UpgradeTrade, BuyingAndSellingByOnePoint) {
    struct Case {
        const char* name;
        UpgradeLevels before;
        Upgrade upgrade;
        Trade trade;
        TradeResult result;
        UpgradeLevels after;
    };
    const Case cases[] = {
        {"buy with no points",
         {0, 3, 0, 0, 0, 0, 0},
         Upgrade::energy,
         Trade::buy,
         TradeResult::ignored,
         {0, 3, 0, 0, 0, 0, 0}},
        {"sell with no points",
         {0, 3, 0, 0, 0, 0, 0},
         Upgrade::energy,
         Trade::sell,
         TradeResult::ignored,
         {0, 3, 0, 0, 0, 0, 0}},
        {"buy",
         {0, 3, 0, 0, 0, 0, 2},
         Upgrade::energy,
         Trade::buy,
         TradeResult::changed,
         {0, 4, 0, 0, 0, 0, 1}},
        {"sell",
         {0, 3, 0, 0, 0, 0, 2},
         Upgrade::energy,
         Trade::sell,
         TradeResult::changed,
         {0, 2, 0, 0, 0, 0, 3}},
        {"sell at level 0",
         {0, 3, 0, 0, 0, 0, 2},
         Upgrade::spore,
         Trade::sell,
         TradeResult::unchanged,
         {0, 3, 0, 0, 0, 0, 2}},
        {"buy the last point",
         {0, 0, 0, 0, 0, 0, 1},
         Upgrade::bounce,
         Trade::buy,
         TradeResult::changed,
         {1, 0, 0, 0, 0, 0, 0}},
        {"no ceiling",
         {0, 0, 10000, 0, 0, 0, 1},
         Upgrade::gravity,
         Trade::buy,
         TradeResult::changed,
         {0, 0, 10001, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        UpgradeLevels levels = c.before;
        EXPECT_EQ(trade(levels, c.upgrade, c.trade), c.result) << c.name;
        EXPECT_EQ(levels, c.after) << c.name;
    }
}

// Starts with five unspent points and all levels at 0, so the sum is 5 throughout. The seventh
// trade spends the last point, and the sum must also hold through the ignored trades that follow.
TEST(UpgradeTrade, AnyTradingKeepsTheSum) {
    UpgradeLevels levels{0, 0, 0, 0, 0, 0, 5};
    const Trade trades[] = {Trade::buy, Trade::buy, Trade::sell, Trade::buy, Trade::sell};
    int i = 0;
    for (int round = 0; round < 60; ++round)
        for (const UpgradeInfo& u : catalogue()) {
            trade(levels, u.upgrade, trades[i++ % 5]);
            // ASSERT ends the test at the first broken sum, since later trades would build on it.
            ASSERT_EQ(levels.total(), 5);
            ASSERT_GE(levels.powerUpLeft, 0);
            ASSERT_GE(levels.level(u.upgrade), 0);
        }
}

// A negative count must not take points away: 3 stays 3 after 0 and -2, then 4 makes it 7.
TEST(UpgradeCredit, OnlyPositiveCountsAddPoints) {
    UpgradeLevels levels{0, 0, 0, 0, 0, 0, 3};
    credit(levels, 0);
    credit(levels, -2);
    EXPECT_EQ(levels.powerUpLeft, 3);
    credit(levels, 4);
    EXPECT_EQ(levels.powerUpLeft, 7);
}

TEST(RunTuning, WhatTheLevelsDoToARun) {
    struct Case {
        const char* name;
        UpgradeLevels levels;
        RunTuning expected;
    };
    // Each value is a start plus a step per level: gravity 300 gives 9.8 - 300 * 0.048 = -4.6.
    // Bounce 341 is the first level past the cap, as 340 gives 0.948 and 341 gives 0.9502. Only
    // rockBounce is capped; bounceTerm keeps the full sum, up to 22.2 at level 10,000.
    const Case cases[] = {
        {"level 0 is the plain game", {}, {9.8, 2, 500, 500, 0.2, 100, 0.2f, 1}},
        {"one of each", {1, 1, 1, 1, 1, 1, 0}, {9.752, 1.99, 510, 499, 0.2022, 120, 0.2022f, 1.2}},
        {"gravity 300 turns upward",
         {0, 0, 300, 0, 0, 0, 0},
         {-4.6, 2, 500, 500, 0.2, 100, 0.2f, 1}},
        {"energy 200 stops the drain",
         {0, 200, 0, 0, 0, 0, 0},
         {9.8, 0, 500, 500, 0.2, 100, 0.2f, 1}},
        {"energy 250 fills while boosting",
         {0, 250, 0, 0, 0, 0, 0},
         {9.8, -0.5, 500, 500, 0.2, 100, 0.2f, 1}},
        {"spore 600", {0, 0, 0, 0, 0, 600, 0}, {9.8, 2, 500, -100, 0.2, 100, 0.2f, 1}},
        {"bounce reaches its cap",
         {341, 0, 0, 0, 0, 0, 0},
         {9.8, 2, 500, 500, 0.9502, 100, 0.95f, 1}},
        {"all 10,000",
         {10000, 10000, 10000, 10000, 10000, 10000, 0},
         {-470.2, -98, 100500, -9500, 22.2, 200100, 0.95f, 2001}},
    };
    for (const Case& c : cases) {
        const RunTuning t = tuningFor(c.levels);
        SCOPED_TRACE(c.name);
        // Sums such as 9.8 - 0.048 are not exact in binary, hence the small tolerance.
        EXPECT_NEAR(t.worldGravity, c.expected.worldGravity, 1e-9);
        EXPECT_NEAR(t.boosterDrain, c.expected.boosterDrain, 1e-9);
        EXPECT_NEAR(t.leafPointValue, c.expected.leafPointValue, 1e-9);
        EXPECT_NEAR(t.mushroomSpacing, c.expected.mushroomSpacing, 1e-9);
        EXPECT_NEAR(t.bounceTerm, c.expected.bounceTerm, 1e-9);
        EXPECT_NEAR(t.powerTerm, c.expected.powerTerm, 1e-9);
        EXPECT_FLOAT_EQ(t.rockBounce, c.expected.rockBounce);
        EXPECT_NEAR(t.launchForceFactor, c.expected.launchForceFactor, 1e-9);
    }
    // The plain game exactly, not nearly: the rock keeps the restitution it is made with.
    EXPECT_EQ(tuningFor({}).rockBounce, 0.2f);
    // A factor of exactly 1 leaves any force it multiplies unaltered.
    EXPECT_EQ(tuningFor({}).launchForceFactor, 1.0);
}

TEST(RunTuning, HugeStoredLevelsStayFinite) {
    // The levels come through fromRecord because the limit is applied on reading: each 1e300
    // arrives as 2^53, which puts gravity near -4.3e14, large but finite.
    const UpgradeLevels huge = fromRecord(json{{"bounce", 1e300},
                                               {"energy", 1e300},
                                               {"gravity", 1e300},
                                               {"point", 1e300},
                                               {"power", 1e300},
                                               {"spore", 1e300}});
    const RunTuning t = tuningFor(huge);
    for (double v : {t.worldGravity, t.boosterDrain, t.leafPointValue, t.mushroomSpacing,
                     t.bounceTerm, t.powerTerm, t.launchForceFactor})
        EXPECT_TRUE(std::isfinite(v));
    // However high the level, the rock's bounce stays at its cap.
    EXPECT_FLOAT_EQ(t.rockBounce, 0.95f);
}

}  // namespace
}  // namespace upgrades
