// The client of the game's server code "Tumblet" on the cloud back end: backups, restores,
// score reports and lists, invitation rewards. Off while no cloud host is set (the default).
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace shell {
struct Context;
}

namespace online {

class FacebookController;

// Receives the score lists.
class ScoreListener {
  public:
    virtual ~ScoreListener() = default;
    virtual void onLoadScoreCompleted(const nlohmann::json& list) = 0;
    virtual void onLoadScoreFailed() = 0;
};

struct UploadParams {
    std::string text;  // caption of the loading indicator
    bool silence = false;
    bool sync = false;
    std::function<void()> callFunction;
};

struct RestoreParams {
    std::string text;
};

struct InviteParams {
    std::string text;
    nlohmann::json dataTable;
    double total = 0;
    std::function<void(const std::string& rewardText)> callFunction;
};

class CloudController {
  public:
    static constexpr const char* kServerCodeName = "Tumblet";
    static constexpr int kClientVersion = 7;

    CloudController(shell::Context& context, FacebookController& facebook);

    // Initialises the back-end client with the account's keys; without a host it stays off.
    void load();
    bool enabled() const { return enabled_; }

    void sendAnonData();
    void updateDeviceLogin();
    void saveScore(double highScoreX, double highScoreY);
    void doPostScore(double score, const std::string& msg, std::function<void()> onPosted,
                     double bonus = 0);
    void getScoreFacebook(ScoreListener& listener);
    void getWorldScore(ScoreListener& listener);
    void saveDataToServer(UploadParams params);
    void restoreDataFromServer(RestoreParams params);
    void inviteFriends(InviteParams params);
    void restoreDataToDevice(const nlohmann::json& answer);
    void getFacebookProfileByIds(const std::vector<std::string>& ids,
                                 std::function<void(const nlohmann::json&)> onSuccess,
                                 std::function<void(const nlohmann::json&)> onFailure);
    void saveFacebookProfile(const std::string& userName, const std::string& accessToken);

    // The store links of the latest update order ("apple", "google"); empty until one arrives.
    const nlohmann::json& storeLinks() const { return storeLinks_; }

  private:
    shell::Context& context_;
    FacebookController& facebook_;
    nlohmann::json storeLinks_ = nlohmann::json::object();
    bool enabled_ = false;
};

}  // namespace online
