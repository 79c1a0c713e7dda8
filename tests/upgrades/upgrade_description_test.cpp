/*
 * Checks the texts shown for an upgrade at a given level against a table of cases. Each case calls
 * describeUpgrade once, then looks for single figures inside the effect text but compares the
 * level text as a whole.
 */
#include "upgrades/upgrade_description.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using upgrades::describeUpgrade;
using upgrades::Upgrade;

// A match on a part leaves the wording around a figure free to change.
bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The figures are the rules' own: what one level changes, where it starts, what it is now.
TEST(UpgradeText, GivesTheRulesFiguresForEachUpgrade) {
    struct Case {
        Upgrade upgrade;
        int64_t level;
        std::vector<std::string> effect;
        std::string level_;
    };
    // Bounce stops at 0.95, though 0.2 + 1,000 * 0.0022 would be 2.4. Energy and spore have no
    // such stop and go below zero: 500 - 4,321 gives -3,821.
    const Case cases[] = {
        {Upgrade::bounce, 0, {"0.0022", "0.2", "0.95"}, "Level 0: bounce 0.2"},
        {Upgrade::bounce, 1000, {"0.0022"}, "Level 1,000: bounce 0.95"},
        {Upgrade::energy, 3, {"0.01", "2 %"}, "Level 3: 1.97 % a step"},
        {Upgrade::energy, 250, {"0.01"}, "Level 250: -0.5 % a step"},
        {Upgrade::gravity, 5, {"0.048", "9.8"}, "Level 5: 9.56 m/s\u00b2"},
        {Upgrade::point, 12, {"10", "500"}, "Level 12: 620 points a leaf"},
        {Upgrade::power, 2, {"20 %"}, "Level 2: 140 % of the force"},
        {Upgrade::spore, 4321, {"1 off", "500"}, "Level 4,321: -3,821 units apart"},
    };
    for (const Case& c : cases) {
        const upgrades::UpgradeText text = describeUpgrade(c.upgrade, c.level);
        SCOPED_TRACE(text.effect);
        for (const std::string& figure : c.effect) EXPECT_TRUE(has(text.effect, figure)) << figure;
        EXPECT_EQ(text.level, c.level_);
        EXPECT_TRUE(has(text.price, "one point"));
    }
}

}  // namespace
