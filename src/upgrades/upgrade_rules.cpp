/*
 * Holds the upgrade table and the arithmetic on levels, with no state of its own that changes. A
 * record becomes UpgradeLevels through fromRecord, trade and credit alter those in place, toRecord
 * writes them back, and tuningFor turns them into the numbers of a run. Storing is left to the
 * caller.
 */
#include "upgrades/upgrade_rules.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace upgrades {

namespace {

// The rows must follow the order of the Upgrade values, because info uses the value as an index.
// The field names are also the keys that toRecord writes.
constexpr std::array<UpgradeInfo, 6> kCatalogue = {{
    {Upgrade::bounce, "bounce", "Bounce", "upgrade_bounce", "btnBounceMinus", "btnBouncePlus"},
    {Upgrade::energy, "energy", "Energy", "upgrade_energy", "btnEnergyMinus", "btnEnergyPlus"},
    {Upgrade::gravity, "gravity", "Gravity", "upgrade_gravity", "btnGravityMinus",
     "btnGravityPlus"},
    {Upgrade::point, "point", "Point", "upgrade_point", "btnPointMinus", "btnPointPlus"},
    {Upgrade::power, "power", "Power", "upgrade_power", "btnPowerMinus", "btnPowerPlus"},
    {Upgrade::spore, "spore", "Spore", "upgrade_spore", "btnSporeMinus", "btnSporePlus"},
}};

}  // namespace

const std::array<UpgradeInfo, 6>& catalogue() {
    return kCatalogue;
}

const UpgradeInfo& info(Upgrade upgrade) {
    return kCatalogue[static_cast<size_t>(upgrade)];
}

bool isUsableRecord(const nlohmann::json& record) {
    // Just the presence of the key is tested, not its value.
    return record.is_object() && record.contains("bounce");
}

UpgradeLevels fromRecord(const nlohmann::json& record) {
    if (!isUsableRecord(record)) return UpgradeLevels{};
    return shell::upgradeLevelsOf(record);
}

nlohmann::json toRecord(const UpgradeLevels& levels) {
    nlohmann::json record = nlohmann::json::object();
    for (const UpgradeInfo& u : kCatalogue) record[std::string(u.field)] = levels.level(u.upgrade);
    record["powerUpLeft"] = levels.powerUpLeft;
    return record;
}

TradeResult trade(UpgradeLevels& levels, Upgrade upgrade, Trade trade) {
    // Points are checked before the direction, so with none in hand a sell is ignored too.
    // Otherwise level and points move by one in opposite ways and their sum stays the same: level
    // 2 with 1 point becomes 3 with 0.
    if (levels.powerUpLeft <= 0) return TradeResult::ignored;
    int64_t& level = levels.level(upgrade);
    if (trade == Trade::buy) {
        ++level;
        --levels.powerUpLeft;
        return TradeResult::changed;
    }
    if (level <= 0) return TradeResult::unchanged;
    --level;
    ++levels.powerUpLeft;
    return TradeResult::changed;
}

void credit(UpgradeLevels& levels, int64_t points) {
    // Zero or negative points change nothing, so a credit can never take points away.
    if (points > 0) levels.powerUpLeft += points;
}

RunTuning tuningFor(const UpgradeLevels& levels) {
    RunTuning t;
    t.worldGravity = 9.8 - 0.048 * static_cast<double>(levels.gravity);
    t.boosterDrain = 2 - 0.01 * static_cast<double>(levels.energy);
    t.leafPointValue = 500 + 10 * static_cast<double>(levels.point);
    t.mushroomSpacing = 500 - static_cast<double>(levels.spore);
    t.bounceTerm = 0.2 + 0.0022 * static_cast<double>(levels.bounce);
    t.powerTerm = 100 + 20 * static_cast<double>(levels.power);
    // Derived from the terms above, so it has to come after them. The cap takes hold at bounce
    // level 341, where the term is 0.9502; level 340 still gives 0.948.
    t.rockBounce = static_cast<float>(std::clamp(t.bounceTerm, 0.0, 0.95));
    t.launchForceFactor = t.powerTerm / 100;
    return t;
}

}  // namespace upgrades
