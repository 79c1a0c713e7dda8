// The game playing by itself (--autoplay) through the real executable: it holds the booster as a
// player does, gives up a flight too long to wait for on a line of its own, and every line it
// prints belongs to the run the trace shows.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "e2e/game_e2e.h"

namespace {

using namespace e2e::game;
using e2e::RunOptions;
using e2e::RunResult;
using e2e::Sandbox;
using nlohmann::json;

// One flight as the trace shows it: from the frame of its launch to its last frame in play.
struct Flight {
    int launch = 0, last = 0;
    bool over = false;
    double score = 0;
    // Frames in which the booster was on, and whether they came in one stretch.
    int boosted = 0;
    bool oneStretch = true;
    double gaugeAtEnd = 0;
};

std::vector<Flight> flightsOf(const RunResult& result) {
    std::vector<Flight> flights;
    bool launched = false, boosting = false;
    for (const json& line : result.trace) {
        if (line.value("scene", "") != "sceneGame" || !line.contains("isLaunched")) {
            launched = boosting = false;
            continue;
        }
        const bool nowLaunched = line.value("isLaunched", false);
        if (nowLaunched && !launched) flights.push_back({.launch = line.value("frame", 0)});
        launched = nowLaunched;
        if (!launched || flights.back().over) continue;
        Flight& f = flights.back();
        f.last = line.value("frame", 0);
        f.over = line.value("isRunOver", false);
        f.score = line.value("score", 0.0);
        f.gaugeAtEnd = line.value("gauge", 0.0);
        const bool nowBoosting = line.value("isBoosting", false);
        if (nowBoosting) {
            if (f.boosted > 0 && !boosting) f.oneStretch = false;
            ++f.boosted;
        }
        boosting = nowBoosting;
    }
    return flights;
}

// A line "run N gave up after F frames".
std::optional<std::pair<int, int>> gaveUpLine(const std::string& line) {
    static const std::regex kLine(R"(run (\d+) gave up after (\d+) frames)");
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) return std::nullopt;
    return std::pair{std::stoi(m[1]), std::stoi(m[2])};
}

RunOptions tracedAutoplay(int runs, uint64_t seed) {
    RunOptions options = autoplay(runs, seed);
    options.trace = true;
    return options;
}

// The record of the issue's 207,047-frame "score 6": an upgraded gravity that all but cancels
// the world's, a bounce past any sense, a booster that never drains, a launch 21 times as strong.
// Seed 9 gives up one flight there and ends the next a few units from the launcher.
TEST(Autoplay, AFlightGivenUpHasItsOwnLineAndEachScoreIsItsRunsOwn) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    ASSERT_TRUE(writeRecord(sandbox,
                            {{"bounce", 341},
                             {"energy", 200},
                             {"gravity", 204},
                             {"point", 0},
                             {"power", 100},
                             {"spore", 0},
                             {"powerUpLeft", 0}},
                            "u"));
    auto result = sandbox.run(tracedAutoplay(2, 9));
    ASSERT_EQ(result.status, 0) << result.err;

    const std::vector<Flight> flights = flightsOf(result);
    std::vector<std::string> lines;
    for (const std::string& line : result.outLines()) {
        if (line.rfind("run ", 0) == 0) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 2u) << result.out;
    ASSERT_EQ(flights.size(), 2u);
    int gaveUp = 0, scored = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Flight& f = flights[i];
        if (auto g = gaveUpLine(lines[i])) {
            ++gaveUp;
            EXPECT_EQ(g->first, static_cast<int>(i) + 1);
            EXPECT_EQ(g->second, 30 * 180) << "three minutes of flight";
            EXPECT_FALSE(f.over) << lines[i];
            EXPECT_GE(f.last - f.launch + 1, 30 * 180) << lines[i];
        } else {
            const auto run = runLine(lines[i]);
            ASSERT_TRUE(run) << lines[i];
            ++scored;
            EXPECT_EQ(run->run, static_cast<int>(i) + 1);
            EXPECT_TRUE(f.over) << lines[i];
            EXPECT_EQ(run->score, static_cast<int64_t>(std::floor(f.score + 0.5))) << lines[i];
            EXPECT_NEAR(run->frames, f.last - f.launch + 1, 1) << lines[i];
        }
    }
    EXPECT_EQ(gaveUp, 1) << result.out;
    EXPECT_EQ(scored, 1) << result.out;
}

// At level 0: each flight that is boosted keeps the booster on in one stretch until the gauge
// is empty, at least half the flights are boosted, and every line tells its own run.
TEST(Autoplay, HoldsTheBoosterUntilTheGaugeIsEmpty) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    auto result = sandbox.run(tracedAutoplay(12, 1));
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<Flight> flights = flightsOf(result);
    const std::vector<RunLine> lines = runLines(result);
    ASSERT_EQ(lines.size(), 12u) << result.out;
    ASSERT_EQ(flights.size(), lines.size());
    int boosted = 0;
    for (size_t i = 0; i < flights.size(); ++i) {
        const Flight& f = flights[i];
        EXPECT_TRUE(f.over);
        EXPECT_EQ(lines[i].score, static_cast<int64_t>(std::floor(f.score + 0.5))) << i;
        EXPECT_NEAR(lines[i].frames, f.last - f.launch + 1, 1) << i;
        if (f.boosted == 0) continue;
        ++boosted;
        EXPECT_TRUE(f.oneStretch) << "run " << i + 1;
        EXPECT_EQ(f.gaugeAtEnd, 0) << "run " << i + 1 << " lifted the finger early";
        // 50 steps of 25 ms: 37 or 38 frames.
        EXPECT_NEAR(f.boosted, 37.5, 1) << "run " << i + 1;
    }
    EXPECT_GE(boosted, 6) << "a flight worth boosting is common";
}

}  // namespace
