// The six upgrades, how points buy and sell their levels, and what the levels do to a run.
// Shared by the game scene (it reads the levels when a run is set up and credits power-ups at
// the end) and the upgrade screen (the only place that buys and sells).
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "shell/progress_records.h"

namespace upgrades {

using shell::Upgrade;
// The record "u": six levels and the points in hand (stored through shell::ProgressRecords).
using shell::UpgradeLevels;

struct UpgradeInfo {
    Upgrade upgrade;
    std::string_view field;        // record field, e.g. "bounce"
    std::string_view displayName;  // "Bounce"
    std::string_view icon;         // frame of the upgrade screen's sheet, "upgrade_bounce"
    std::string_view sellButton;   // "btnBounceMinus"
    std::string_view buyButton;    // "btnBouncePlus"
};

// In the order the upgrade screen lists them, top to bottom.
const std::array<UpgradeInfo, 6>& catalogue();
const UpgradeInfo& info(Upgrade upgrade);

// The record as JSON, for the game scene until it reads and stores through
// shell::ProgressRecords. Reads a loaded record by the defaults rule: nothing, a non-object or a
// record without `bounce` gives the fresh record; a missing `powerUpLeft` counts as 0. Values that
// are not whole numbers of 0 or more read as 0 (fractions are cut).
UpgradeLevels fromRecord(const nlohmann::json& record);
nlohmann::json toRecord(const UpgradeLevels& levels);
// Whether a loaded record is usable as it is (the upgrade screen stores the fresh one if not).
bool isUsableRecord(const nlohmann::json& record);

enum class Trade { buy, sell };
enum class TradeResult {
    ignored,    // no points in hand: nothing changes and nothing is stored
    unchanged,  // a sell at level 0: nothing changes, but the record is stored
    changed,    // one level moved by one point: play the sound and store
};
// One tap on a buy or sell button.
TradeResult trade(UpgradeLevels& levels, Upgrade upgrade, Trade trade);

// End of a finished run (and cloud rewards): points added when there are any.
void credit(UpgradeLevels& levels, int64_t points);

// What the levels do to a run, applied once when it is set up. Linear, not clamped, except the
// rock's bounce, which stays below 1 so that a bounce never gains energy and a run always ends.
struct RunTuning {
    double worldGravity = 9.8;     // m/s^2 downward from the launch on
    double boosterDrain = 2;       // percent of the full gauge per booster step
    double leafPointValue = 500;   // score of one leaf point
    double mushroomSpacing = 500;  // distance units between two mushroom placements
    double bounceTerm = 0.2;       // 0.2 + 0.0022 per bounce level
    double powerTerm = 100;        // 100 + 20 per power level
    float rockBounce = 0.2f;       // min(bounceTerm, 0.95)
    double launchForceFactor = 1;  // powerTerm / 100
};
RunTuning tuningFor(const UpgradeLevels& levels);

}  // namespace upgrades
