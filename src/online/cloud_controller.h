// The client of the game's server code "Tumblet" on the cloud back end: backups, restores,
// score reports and lists, invitation rewards. Every request is a JSON record under the cloud
// cipher in an envelope {"data": ...}, built once and sent again as it is on a retry. Off while
// no back end is configured (the default): then nothing is ever sent.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "online/cloud_client.h"

namespace shell {
struct Context;
}

namespace online {

class FacebookController;

// Receives the score lists. A listener that is destroyed while its list is on the way is simply
// not called.
class ScoreListener {
  public:
    ScoreListener() = default;
    ScoreListener(const ScoreListener&) {}
    ScoreListener& operator=(const ScoreListener&) { return *this; }
    virtual ~ScoreListener() = default;
    virtual void onLoadScoreCompleted(const nlohmann::json& list) = 0;
    virtual void onLoadScoreFailed() = 0;

  private:
    friend class CloudController;
    std::shared_ptr<ScoreListener*> alive_ = std::make_shared<ScoreListener*>(this);
};

// Callbacks given in the parameters below must stay callable until they run or the controller
// goes (the controller is one of the online services, so it lives as long as the game).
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
    nlohmann::json dataTable = nlohmann::json::object();
    double total = 0;
    std::function<void(const std::string& rewardText)> callFunction;
};

class CloudController {
  public:
    static constexpr const char* kServerCodeName = "Tumblet";
    static constexpr int kClientVersion = 7;
    static constexpr int kMostRetries = 2;

    CloudController(shell::Context& context, FacebookController& facebook);
    ~CloudController();  // outstanding requests are cancelled; none calls back

    // Initialises the back-end client with the account's keys, when a back end is configured.
    void load();
    // A back end is configured and its client is running: the data buttons may show.
    bool configured() const { return client_ != nullptr; }
    bool enabled() const { return configured(); }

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
                                 std::function<void(const CloudFailure&)> onFailure);
    void saveFacebookProfile(const std::string& userName, const std::string& accessToken);

    // The store links of the latest update order ("apple", "google"); empty until one arrives.
    const nlohmann::json& storeLinks() const { return storeLinks_; }
    // Requests sent and not yet ended.
    size_t outstanding() const { return requests_.size(); }

    // The payload of a successful answer: the deciphered reason without "|" + deviceID, or ""
    // when the reason does not decipher or does not name this device.
    static std::string openPayload(const std::optional<std::string>& plainReason,
                                   std::string_view deviceID);

  private:
    enum class RetryOn { bothMessages, networkOnly };
    struct Request {
        const char* notice = nullptr;  // printed at a retry
        RetryOn retryOn = RetryOn::bothMessages;
        bool indicator = false;
        nlohmann::json envelope;
        int retries = 0;
        std::function<void(const nlohmann::json& answer)> onAnswer;
        std::function<void()> onFailed;  // when the request ends without an answer
    };

    bool tokenStored() const;
    bool inSimulator() const;
    // The request record's members that many kinds share.
    nlohmann::json baseRecord(const char* state) const;
    // A record sent with the player's login: those of the named profile fields that are text, and
    // the token (which must be stored).
    nlohmann::json loginRecord(const char* state, std::initializer_list<const char*> profile) const;
    void addRecords(nlohmann::json& record) const;
    void requestScores(nlohmann::json record, ScoreListener& listener);
    void send(const nlohmann::json& record, Request request, std::string_view caption = {});
    void attempt(int id);
    void failed(int id, const CloudFailure& failure);
    void answered(int id, const nlohmann::json& answer);
    std::string payloadOf(const nlohmann::json& answer) const;
    void applyErrorOrders(const nlohmann::json& answer);
    void hideLoading();
    void addPowerUps(double count);

    shell::Context& context_;
    FacebookController& facebook_;
    std::unique_ptr<CloudClient> client_;
    std::string deviceSecret_;  // sent with every request that names the device
    nlohmann::json storeLinks_ = nlohmann::json::object();
    std::map<int, Request> requests_;
    int nextRequest_ = 1;
    bool orderShown_ = false;  // an update or re-login alert is open; the game ends after it
};

}  // namespace online
