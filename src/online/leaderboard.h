// The platform's game services: sign-in, the leaderboard and achievement views, posting a new
// best score to the one leaderboard and unlocking the score achievements it reaches.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {
class App;
}
namespace shell {
struct ProcessSettings;
}

namespace online {

// What a game-services client offers. Every answer comes later, on the event thread.
class GameServices {
  public:
    enum class Service { googlePlayGames, gameCenter };
    using Done = std::function<void(bool ok)>;

    virtual ~GameServices() = default;
    virtual void init(Service service, Done done) = 0;
    virtual void login(bool userInitiated, Done done) = 0;
    virtual void showLeaderboard(std::string_view leaderboardId) = 0;
    virtual void showAchievements() = 0;
    virtual void submitScore(std::string_view leaderboardId, int64_t score, Done done) = 0;
    virtual void unlockAchievement(std::string_view achievementId, Done done) = 0;
};

class Leaderboard {
  public:
    // `platformName` is the platform's name ("Android" picks Google Play Games). The settings
    // (`leaderboardID`, `achievements`, `scoreToAchieve`) are read at each call.
    Leaderboard(const shell::ProcessSettings& settings, std::string platformName,
                std::unique_ptr<GameServices> services);
    ~Leaderboard();

    void init();  // starts the services, then asks for a sign-in whatever the outcome
    void showLeaderboard();
    void showAchievements();
    // Posts the score and asks for every achievement whose threshold it reaches. Answers are
    // not examined: "Score was posted" and "achievement was unlocked" are printed for any.
    void addScoreToLeaderboard(int64_t score);
    void addScoreToLeaderboard(std::string_view score);  // text is converted to a number

    GameServices& services() { return *services_; }

  private:
    const shell::ProcessSettings& settings_;
    std::string platform_;
    std::unique_ptr<GameServices> services_;
};

}  // namespace online
