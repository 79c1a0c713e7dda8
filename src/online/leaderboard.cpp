/*
 * Turns the game's score and view requests into calls on a GameServices, taking the ids from the
 * settings. A score goes to the leaderboard first, then an unlock is requested for each threshold
 * it reaches. A score given as text is parsed, floored and sent down the same path.
 */
#include "online/leaderboard.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>

#include "shell/context.h"

namespace online {

namespace {

void print(std::string_view line) {
    std::cout << line << std::endl;
}

}  // namespace

Leaderboard::Leaderboard(const shell::ProcessSettings& settings, std::string platformName,
                         std::unique_ptr<GameServices> services)
    : settings_(settings), platform_(std::move(platformName)), services_(std::move(services)) {}

Leaderboard::~Leaderboard() = default;

void Leaderboard::init() {
    const auto service = platform_ == "Android" ? GameServices::Service::googlePlayGames
                                                : GameServices::Service::gameCenter;
    GameServices* services = services_.get();
    // Whatever the start-up's outcome, sign in; a failed sign-in is ignored.
    services->init(service, [services](bool) { services->login(true, [](bool) {}); });
}

void Leaderboard::showLeaderboard() {
    print("show_Leaderboard");
    services_->showLeaderboard(settings_.leaderboardID);
}

void Leaderboard::showAchievements() {
    print("show_Achievements");
    services_->showAchievements();
}

void Leaderboard::addScoreToLeaderboard(int64_t score) {
    services_->submitScore(settings_.leaderboardID, score, [](bool) { print("Score was posted"); });
    const size_t n = std::min(settings_.scoreToAchieve.size(), settings_.achievements.size());
    for (size_t i = 0; i < n; ++i) {
        // Thresholds need no particular order: with 1000, 5000 and 2000, a score of 2500 asks for
        // the first and the third.
        if (settings_.scoreToAchieve[i] > score) continue;
        services_->unlockAchievement(settings_.achievements[i],
                                     [](bool) { print("achievement was unlocked"); });
    }
}

void Leaderboard::addScoreToLeaderboard(std::string_view score) {
    double value = 0;
    const char* end = score.data() + score.size();
    auto [at, error] = std::from_chars(score.data(), end, value);
    // The whole text has to be a finite number: "1,234" stops at the comma and is ignored, while
    // "12.7" goes on as 12.
    if (error != std::errc() || at != end || !std::isfinite(value)) return;
    // Casting a double outside the int64_t range is undefined, so 1e30 is held at 9.0e18, just
    // inside it.
    addScoreToLeaderboard(static_cast<int64_t>(std::clamp(std::floor(value), -9.0e18, 9.0e18)));
}

}  // namespace online
