// What the end of a run tells the outside services, through the real executable: interstitials
// every second run from the third, and a new best posted once with the achievements it reaches.
#include <gtest/gtest.h>

#include "e2e/game_e2e.h"

namespace {

using namespace e2e::game;
using e2e::Sandbox;
using nlohmann::json;

const char* kAppId = "0123456789abcdef01234567";
const char* kSignature = "0123456789abcdef0123456789abcdef01234567";
const std::vector<std::string> kAchievements = {"CgkIachievement001", "CgkIachievement002",
                                                "CgkIachievement003", "CgkIachievement004",
                                                "CgkIachievement005", "CgkIachievement006"};
// Paired by position with kAchievements, so both lists need the same length and the thresholds
// must rise. The posting test counts the thresholds reached and expects that many ids from the
// front of the list.
const int kThresholds[] = {100, 500, 1000, 5000, 10000, 50000};

// Gives -1 when the output has no line for that run, so a caller's check for a score above 0 also
// fails if the run was never told.
int64_t scoreOfRun(const e2e::RunResult& result, int run) {
    for (const RunLine& line : runLines(result)) {
        if (line.run == run) return line.score;
    }
    return -1;
}

TEST(GameServices, InterstitialsComeAtTheEndOfRunsThreeAndFive) {
    Sandbox sandbox;
    json settings = baseSettings();
    settings["services"]["other"] = {{"adNetworkAppId", kAppId},
                                     {"adNetworkAppSignature", kSignature}};
    sandbox.writeSettings(settings);
    auto result = sandbox.run(autoplay(6, 3));
    ASSERT_EQ(result.status, 0) << result.err;
    // The run during which each advertisement was displayed: the last run told before it.
    std::vector<int> shownAfter;
    // Stays 0 until the first run line, so an advertisement shown before any run had ended would
    // be recorded as 0 and fail the comparison.
    int lastRun = 0;
    for (const std::string& line : result.outLines()) {
        if (auto run = runLine(line)) lastRun = run->run;
        if (line == "name=didDisplayInterstitial") shownAfter.push_back(lastRun);
    }
    // Shows that all six runs were told; otherwise a game that stopped after the fifth would pass
    // the next check too.
    EXPECT_EQ(lastRun, 6);
    EXPECT_EQ(shownAfter, (std::vector<int>{3, 5})) << result.out;
}

TEST(GameServices, WithoutAdSettingsNoInterstitialIsShown) {
    Sandbox sandbox;
    auto result = sandbox.run(autoplay(4, 3));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(countLines(result, "name=didDisplayInterstitial"), 0);
    // The fourth run must have scored, or the zero count above could come from a game that never
    // got as far as the third run.
    EXPECT_GT(scoreOfRun(result, 4), 0) << result.out;
}

json androidSettings() {
    json settings = baseSettings();
    settings["device"]["platform"] = "Android";
    // Assigning the whole object replaces any services the base settings held, leaving just these
    // two keys.
    settings["services"] = {{"leaderboardID", "CgkI0123456789abcd"},
                            {"achievements", kAchievements}};
    return settings;
}

TEST(GameServices, ANewBestIsPostedOnceAndUnlocksTheAchievementsItReaches) {
    Sandbox sandbox;
    sandbox.writeSettings(androidSettings());
    // The record has to be in place before the game starts, since the run is measured against this
    // stored best.
    ASSERT_TRUE(writeRecord(sandbox, {{"highScoreX", 50}, {"highScoreY", 0}}, "a"));
    auto result = sandbox.run(autoplay(1, 3));
    ASSERT_EQ(result.status, 0) << result.err;
    const int64_t score = scoreOfRun(result, 1);
    ASSERT_GT(score, 100) << result.out;  // seed 3's first run beats the stored 50
    int reached = 0;
    // Each comparison adds 1 or 0: a score of 1200 passes 100, 500 and 1000, so reached is 3.
    for (int threshold : kThresholds) reached += threshold <= score;
    EXPECT_EQ(countLines(result, "Score was posted"), 1);
    EXPECT_EQ(countLines(result, "achievement was unlocked"), reached);

    auto book = e2e::readFile(sandbox.dataDir() / "gameservices.json");
    ASSERT_TRUE(book);
    const json services = json::parse(*book);
    const json& board = services["leaderboards"]["CgkI0123456789abcd"];
    // A single entry is required before board[0] is read, and it also rules out a second post of
    // the same score.
    ASSERT_EQ(board.size(), 1u) << board;
    EXPECT_EQ(board[0]["score"], score);
    EXPECT_EQ(
        services["achievements"],
        json(std::vector<std::string>(kAchievements.begin(), kAchievements.begin() + reached)));
}

TEST(GameServices, AScoreBelowTheStoredBestPostsNothing) {
    Sandbox sandbox;
    sandbox.writeSettings(androidSettings());
    ASSERT_TRUE(writeRecord(sandbox, {{"highScoreX", 1000000}, {"highScoreY", 0}}, "a"));
    auto result = sandbox.run(autoplay(2, 3));
    ASSERT_EQ(result.status, 0) << result.err;
    // Proves that both runs were played, so the zero counts below mean something.
    ASSERT_GT(scoreOfRun(result, 2), 0);
    EXPECT_EQ(countLines(result, "Score was posted"), 0);
    EXPECT_EQ(countLines(result, "achievement was unlocked"), 0);
    auto a = readRecord(sandbox, "a");
    ASSERT_TRUE(a);
    EXPECT_EQ((*a)["highScoreX"], 1000000);
}

}  // namespace
