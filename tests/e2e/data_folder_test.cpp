// The data folder through the real executable: one game at a time on it, and never a shared
// temporary folder in its place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "e2e/game_e2e.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e::game;
using e2e::countOf;
using e2e::RunOptions;
using e2e::RunResult;
using e2e::Sandbox;
using nlohmann::json;

constexpr int kRefusedStatus = 3;
constexpr const char* kRefusal = "Tumblet is already running with this data folder";

std::string refusalLine(const fs::path& folder) {
    return std::string("tumblet: ") + kRefusal + " (" + folder.string() + ")\n";
}

// Another game on the folder, as far as the lock goes: it holds it while it lives.
class HeldByAnotherGame {
  public:
    explicit HeldByAnotherGame(const fs::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldByAnotherGame() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool held() const { return held_; }

  private:
    int fd_;
    bool held_ = false;
};

// Seeds whose four autoplayed runs, on a new folder, collect power-ups: progress that adds up, so
// that a store lost to another game shows.
std::vector<uint64_t> seedsWithPowerUps(size_t wanted) {
    std::vector<uint64_t> seeds;
    for (uint64_t seed = 1; seed <= 40 && seeds.size() < wanted; ++seed) {
        Sandbox probe;
        probe.writeSettings(baseSettings());
        int powerUps = 0;
        for (const RunLine& run : runLines(probe.run(autoplay(4, seed)))) powerUps += run.powerUps;
        if (powerUps > 0) seeds.push_back(seed);
    }
    return seeds;
}

// Two players' starts at the same moment on one folder, round after round: one plays, the other
// is told and ends before its first frame; what the first earned is all there afterwards.
TEST(DataFolder, ASecondGameIsRefusedAndNothingIsLostOverFifteenRounds) {
    const std::vector<uint64_t> seeds = seedsWithPowerUps(2);
    ASSERT_EQ(seeds.size(), 2u) << "no seeds whose runs collect power-ups";
    Sandbox shared, other;
    shared.writeSettings(baseSettings());
    other.writeSettings(baseSettings());
    int64_t best = 0, powerUps = 0;
    int refused = 0;
    for (int round = 1; round <= 15; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        RunOptions second = autoplay(4, seeds[1]);
        second.extraArgs.insert(second.extraArgs.end(), {"--data-dir", shared.dataDir().string()});
        auto firstRun =
            std::async(std::launch::async, [&] { return shared.run(autoplay(4, seeds[0])); });
        auto secondRun = std::async(std::launch::async, [&] { return other.run(second); });
        for (const RunResult& result : {firstRun.get(), secondRun.get()}) {
            if (result.status == kRefusedStatus) {
                ++refused;
                EXPECT_EQ(result.err, refusalLine(shared.dataDir()));
                EXPECT_TRUE(runLines(result).empty()) << result.out;
                continue;
            }
            ASSERT_EQ(result.status, 0) << result.err;
            for (const RunLine& run : runLines(result)) {
                best = std::max(best, run.score);
                powerUps += run.powerUps;
            }
        }
        auto stored = readRecord(shared, "a");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->value("highScoreX", int64_t{-1}), best);
        auto levels = readRecord(shared, "u");
        ASSERT_TRUE(levels);
        EXPECT_EQ(levels->value("powerUpLeft", int64_t{-1}), powerUps);
    }
    EXPECT_GT(refused, 0) << "the two games never met";
}

TEST(DataFolder, ARefusedGameTouchesNothingAndPlaysNoFrame) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    HeldByAnotherGame other(sandbox.dataDir());
    ASSERT_TRUE(other.held());
    const fs::path stale = sandbox.dataDir() / ".u.tmp.Ab12Cd";  // a store of the other game
    std::ofstream(stale) << "half a record";
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
    auto result = sandbox.run({.frames = 5, .dumps = {1}, .trace = true});
    EXPECT_EQ(result.status, kRefusedStatus);
    EXPECT_EQ(result.err, refusalLine(sandbox.dataDir()));
    EXPECT_FALSE(result.dumps.contains(1)) << "no frame is played";
    EXPECT_TRUE(result.trace.empty());
    EXPECT_TRUE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(sandbox.dataDir() / "TmpImages"));
}

// In a window the player sees why before the game goes: the game's alert, with an OK button.
TEST(DataFolder, ARefusedGameInAWindowShowsTheAlertUntilItIsAnswered) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    HeldByAnotherGame other(sandbox.dataDir());
    ASSERT_TRUE(other.held());
    auto result = sandbox.run(
        {.script = "20 alert 1\n", .frames = 300, .dumps = {1, 19, 21}, .windowed = true});
    EXPECT_EQ(result.status, kRefusedStatus);
    EXPECT_EQ(countOf(result.err, refusalLine(sandbox.dataDir())), 1) << result.err;
    for (int frame : {1, 19}) {
        const json& dump = result.dump(frame);
        ASSERT_EQ(dump.value("alerts", json::array()).size(), 1u) << frame;
        const json& alert = dump["alerts"][0];
        EXPECT_EQ(alert.value("title", ""), "Tumblet");
        EXPECT_EQ(alert.value("message", ""), kRefusal);
        EXPECT_EQ(alert.value("buttons", json::array()), json::array({"OK"}));
        EXPECT_EQ(dump.value("scene", "?"), "") << "no screen of the game under it";
    }
    EXPECT_FALSE(result.dumps.contains(21)) << "the game ends once the alert is answered";
}

// The lock goes with the process, however it ends: a game killed mid-run holds nothing back.
TEST(DataFolder, AGameKilledMidRunDoesNotBlockTheNextStart) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    RunOptions killed = autoplay(1'000'000, 3);
    killed.env = {std::string("LD_PRELOAD=") + TUMBLET_KILL_SHIM, "TUMBLET_KILL_AFTER_US=300000"};
    auto cut = sandbox.run(killed);
    ASSERT_EQ(cut.status, 128 + 9) << cut.err;
    auto next = sandbox.run(autoplay(1, 4));
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(runLines(next).size(), 1u);
}

// Without HOME (a service, a stripped environment) the home is the password database's; without
// that either the start stops and asks where the records go. Never the shared temporary folder.
TEST(DataFolder, WithoutHomeTheRecordsGoUnderThePasswordDatabasesHome) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    const fs::path home = sandbox.dir() / "home";
    fs::create_directories(home);
    RunOptions options = autoplay(1, 3);
    options.dataDirArg = false;
    options.env = {"HOME=", "XDG_DATA_HOME=", std::string("LD_PRELOAD=") + TUMBLET_HOME_SHIM,
                   "TUMBLET_HOME_SHIM_HOME=" + home.string()};
    auto result = sandbox.run(options);
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(runLines(result).size(), 1u);
    const fs::path records = home / ".local/share/tumblet";
    EXPECT_TRUE(shell::Storage(records, kDeviceId, shell::GameSettings::kDefaultStorageKey,
                               shell::GameSettings::kDefaultCloudKey)
                    .loadTable("a"));

    options.env.back() = "TUMBLET_HOME_SHIM_HOME=";  // no entry for the user
    options.dumps = {1};
    result = sandbox.run(options);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(countOf(result.err, "tumblet: "), 1) << result.err;
    EXPECT_NE(result.err.find("--data-dir"), std::string::npos) << result.err;
    EXPECT_FALSE(result.dumps.contains(1)) << "no frame is played";

    // Told where, the game plays.
    options.extraArgs.insert(options.extraArgs.end(), {"--data-dir", sandbox.dataDir().string()});
    result = sandbox.run(options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(runLines(result).size(), 1u);
}

}  // namespace
