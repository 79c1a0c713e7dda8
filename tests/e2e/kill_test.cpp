// The game killed while it plays and stores, as a power cut would: at every file call of its
// stores in turn, and at random moments. No record is ever torn, and what was stored before the
// cut is never lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "e2e/game_e2e.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e::game;
using e2e::RunOptions;
using e2e::RunResult;
using e2e::Sandbox;
using nlohmann::json;

constexpr int kKilledStatus = 128 + 9;  // SIGKILL, as the sandbox's timeout reports it

// What the records hold after a life of the game, and what they must hold at least.
class Progress {
  public:
    explicit Progress(const Sandbox& sandbox) : sandbox_(sandbox) {}

    // Checks the data folder after one life that printed `runs`.
    void check(const std::vector<RunLine>& runs, const std::string& life) {
        for (const char* name : {"u", "a"}) {
            if (fs::exists(sandbox_.dataDir() / name)) {
                EXPECT_TRUE(readRecord(sandbox_, name)) << life << ": record " << name << " torn";
            }
        }
        if (auto services = e2e::readFile(sandbox_.dataDir() / "gameservices.json")) {
            EXPECT_FALSE(json::parse(*services, nullptr, false).is_discarded())
                << life << ": gameservices.json torn";
        }
        // A run was stored once the next one was told; the last one told may still be storing.
        for (size_t i = 0; i + 1 < runs.size(); ++i) {
            leastBest_ = std::max(leastBest_, runs[i].score);
            leastPowerUps_ += runs[i].powerUps;
        }
        const int64_t best = number("a", "highScoreX");
        const int64_t powerUps = number("u", "powerUpLeft");
        EXPECT_GE(best, std::max(leastBest_, lastBest_)) << life << ": the best went back";
        EXPECT_GE(powerUps, std::max(leastPowerUps_, lastPowerUps_))
            << life << ": power-ups were lost";
        lastBest_ = best;
        lastPowerUps_ = powerUps;
        // Later lives only add to what is stored now.
        leastPowerUps_ = std::max(leastPowerUps_, powerUps);
    }

  private:
    int64_t number(const char* record, const char* field) const {
        auto stored = readRecord(sandbox_, record);
        return stored ? stored->value(field, int64_t{0}) : 0;
    }

    const Sandbox& sandbox_;
    int64_t leastBest_ = 0, leastPowerUps_ = 0, lastBest_ = 0, lastPowerUps_ = 0;
};

std::vector<std::string> killEnv(const Sandbox& sandbox, const std::string& when) {
    return {std::string("LD_PRELOAD=") + TUMBLET_KILL_SHIM,
            "TUMBLET_KILL_IN=" + sandbox.dataDir().string(), when};
}

TEST(Kills, AtEveryFileCallOfTheStoresNoRecordIsTornAndNothingStoredIsLost) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    Progress progress(sandbox);
    int kills = 0;
    for (int call = 1;; ++call) {
        ASSERT_LT(call, 500) << "the runs never got through their stores";
        RunOptions options = autoplay(2, 3);
        options.env = killEnv(sandbox, "TUMBLET_KILL_AT=" + std::to_string(call));
        auto result = sandbox.run(options);
        const std::string life = "killed at call " + std::to_string(call);
        progress.check(runLines(result), life);
        if (result.status == 0) break;  // the runs made fewer calls than that
        ASSERT_EQ(result.status, kKilledStatus) << life << ": " << result.err;
        ++kills;
    }
    EXPECT_GT(kills, 10) << "the stores were cut at every call";
    // What the cuts left behind does not hold the next start back.
    auto result = sandbox.run(autoplay(1, 4));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(runLines(result).size(), 1u);
}

// TUMBLET_E2E_KILLS sets how many (20 unless set).
TEST(Kills, AtRandomMomentsNoRecordIsTornAndNothingStoredIsLost) {
    const char* wanted = std::getenv("TUMBLET_E2E_KILLS");
    const int lives = wanted ? std::atoi(wanted) : 20;
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    Progress progress(sandbox);
    std::mt19937 random(7);
    std::uniform_int_distribution<long> moment(20'000, 400'000);
    for (int life = 1; life <= lives; ++life) {
        const long after = moment(random);
        RunOptions options = autoplay(1'000'000, static_cast<uint64_t>(life));
        options.env = killEnv(sandbox, "TUMBLET_KILL_AFTER_US=" + std::to_string(after));
        auto result = sandbox.run(options);
        ASSERT_EQ(result.status, kKilledStatus) << result.err;
        progress.check(runLines(result), "killed after " + std::to_string(after) + " us");
        if (HasFailure()) return;
    }
}

}  // namespace
