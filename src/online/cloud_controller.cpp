#include "online/cloud_controller.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <utility>

#include "engine/json.h"
#include "engine/log.h"
#include "online/cloud_wire.h"
#include "online/facebook_controller.h"
#include "shell/context.h"

namespace online {

namespace {

using nlohmann::json;

using Levels = shell::UpgradeLevels;
// Ties each JSON name to its field. Both addRecords and restoreDataToDevice walk this table, so an
// entry added here is uploaded and restored alike.
constexpr std::pair<const char*, int64_t Levels::*> kUpgradeFields[] = {
    {"bounce", &Levels::bounce},
    {"energy", &Levels::energy},
    {"gravity", &Levels::gravity},
    {"point", &Levels::point},
    {"power", &Levels::power},
    {"spore", &Levels::spore},
    {"powerUpLeft", &Levels::powerUpLeft}};
constexpr std::pair<const char*, double shell::HighScoreRecord::*> kBestFields[] = {
    {"highScoreX", &shell::HighScoreRecord::highScoreX},
    {"highScoreY", &shell::HighScoreRecord::highScoreY}};
// Levels beyond this are not whole numbers a double holds exactly.
constexpr double kMostLevels = 9007199254740992.0;

int64_t nowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Halves upward.
double rounded(double value) {
    // 2.5 becomes 3 and -2.5 becomes -2, where std::round would give -3.
    return std::floor(value + 0.5);
}

const std::string& textOf(const json& object, const char* key) {
    // Static because the function returns a reference. Otherwise the result points into `object`,
    // which must outlive it.
    static const std::string kNone;
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get_ref<const std::string&>() : kNone;
}

// "+5" for a reward of 5.
std::string rewardText(double reward) {
    return "+" + std::to_string(std::llround(reward));
}

void printFailure(const CloudFailure& failure) {
    std::cout << "Message is : " << failure.message << "\n"
              << "App Error code is : " << failure.appErrorCode << "\n"
              << "Http Error code is " << failure.httpErrorCode << "\n"
              << "Detail is : " << failure.details << std::endl;
}

}  // namespace

CloudController::CloudController(shell::Context& context, FacebookController& facebook)
    : context_(context), facebook_(facebook) {}

CloudController::~CloudController() = default;

void CloudController::load() {
    const shell::ServiceSettings& services = context_.config.services;
    const std::string address = services.text("cloudHost");
    if (address.empty()) return;
    // Every refusal goes through here and leaves client_ null, the state the sending methods test
    // for.
    auto off = [](const std::string& why) {
        engine::log(engine::LogLevel::warning, "the cloud back end stays off: ", why);
    };
    if (auto problem = cloud_wire::baseAddressProblem(address))
        return off("services.cloudHost: " + *problem);

    CloudClientConfig config;
    config.baseAddress = address;
    // The default stands in only when the setting is absent. One that is present but malformed is
    // not replaced: it fails the check below and keeps the back end off.
    config.appKey = services.raw.contains("cloudAppKey") ? services.text("cloudAppKey")
                                                         : cloud_wire::kDefaultAppKey;
    config.secretKey = services.raw.contains("cloudSecretKey") ? services.text("cloudSecretKey")
                                                               : cloud_wire::kDefaultSecretKey;
    config.caFile = services.text("cloudCaFile");
    // The keys themselves are never printed, only what is wrong with them.
    if (!cloud_wire::isAppKey(config.appKey)) {
        return off("services.cloudAppKey is not \"_\" and 64 lower-case hexadecimal digits");
    }
    if (!cloud_wire::isSecretKey(config.secretKey)) {
        return off("services.cloudSecretKey is not 64 lower-case hexadecimal digits");
    }
    client_ = std::make_unique<CloudClient>(context_.app.http(), std::move(config));
}

bool CloudController::tokenStored() const {
    // A token that is missing or not a string counts as none.
    return !textOf(facebook_.facebookSettings, "access_token").empty();
}

bool CloudController::inSimulator() const {
    return textOf(facebook_.facebookSettings, "id") == "simulator";
}

json CloudController::baseRecord(const char* state) const {
    json record = json::object();
    if (state) record["state"] = state;
    record["deviceID"] = context_.device.deviceID;
    record["version"] = kClientVersion;
    return record;
}

// Call it only after tokenStored() has said yes: the token is read below without a check, and
// reading a missing key of a const JSON object is undefined.
json CloudController::loginRecord(const char* state,
                                  std::initializer_list<const char*> profile) const {
    json record = baseRecord(state);
    const json& fb = facebook_.facebookSettings;
    for (const char* key : profile) {
        // Profile members that are absent or not text are left out of the record, not sent as
        // null.
        if (fb.contains(key) && fb[key].is_string()) record[key] = fb[key];
    }
    record["token"] = fb["access_token"];
    return record;
}

// The upgrade levels, the best results (rounded) and the preferences, as the uploads send them.
void CloudController::addRecords(json& record) const {
    const Levels levels = context_.progress.loadUpgradeLevels(shell::UpgradeReader::testsBounce);
    for (const auto& [name, field] : kUpgradeFields) record[name] = levels.*field;
    const shell::HighScoreRecord best = context_.progress.loadHighScoreRecord();
    for (const auto& [name, field] : kBestFields) record[name] = rounded(best.*field);
    for (const auto& [key, value] : context_.preferences.settings.items()) {
        // Preferences share the record's top level, so one named like a member already there, such
        // as "token" or "bounce", is skipped and cannot replace it.
        if (!record.contains(key)) record[key] = value;
    }
}

// Encrypts the record, files the request and makes the first attempt. If there is no client or
// encryption yields nothing, it returns with neither callback run and no indicator shown.
// Operations whose caller must hear back therefore test client_ themselves first.
void CloudController::send(const json& record, Request request, std::string_view caption) {
    if (!client_) return;
    auto plain = context_.storage.encryptCon(record.dump());
    if (!plain) return;
    // Kept with the request so that a retry sends the same data again; the client adds a new stamp
    // and signature each time.
    request.envelope = {{"data", *plain}};
    if (request.indicator) context_.app.loading().show(caption);
    const int id = nextRequest_++;
    // Filed before the attempt, which looks the request up by its id.
    requests_.emplace(id, std::move(request));
    attempt(id);
}

void CloudController::attempt(int id) {
    client_->run(
        kServerCodeName, requests_.at(id).envelope,
        [this, id](const json& answer) { answered(id, answer); },
        [this, id](const CloudFailure& failure) { failed(id, failure); });
}

void CloudController::failed(int id, const CloudFailure& failure) {
    auto it = requests_.find(id);
    if (it == requests_.end()) return;
    Request& request = it->second;
    // A network failure may be retried for every request, "Bad Request" only under
    // RetryOn::bothMessages. "Server Error", or a differing text from the server, ends the request
    // at once.
    const bool listed = failure.message == CloudFailure::kNetworkMessage ||
                        (request.retryOn == RetryOn::bothMessages &&
                         failure.message == CloudFailure::kRejectedMessage);
    if (listed && request.retries < kMostRetries) {
        ++request.retries;
        if (request.notice) std::cout << request.notice << std::endl;
        attempt(id);
    } else {
        // Moved out and erased before onFailed runs, so a callback that sends something new finds
        // requests_ already settled. `request` must not be used after the erase.
        Request ended = std::move(request);
        requests_.erase(it);
        if (ended.indicator) hideLoading();
        if (ended.onFailed) ended.onFailed();
    }
    // Reached after each failed attempt, including those that are being retried.
    printFailure(failure);
}

// Unlike failed(), this does not hide the loading indicator: a request sent with `indicator` needs
// an onAnswer that calls hideLoading() on every path.
void CloudController::answered(int id, const json& answer) {
    auto it = requests_.find(id);
    if (it == requests_.end()) return;
    Request ended = std::move(it->second);
    requests_.erase(it);
    if (ended.onAnswer) ended.onAnswer(answer);
}

// Returns the text without its device mark, or an empty string when it is not meant for this
// device. For device "abc", "true|abc" gives "true" and "true|xyz" gives nothing.
std::string CloudController::openPayload(const std::optional<std::string>& plainReason,
                                         std::string_view deviceID) {
    if (!plainReason || deviceID.empty()) return {};
    std::string text = *plainReason;
    if (text.find(deviceID) == std::string::npos) return {};
    const std::string binding = "|" + std::string(deviceID);
    // The search resumes at the same position, because the erase has moved the rest of the text
    // there.
    for (size_t at = text.find(binding); at != std::string::npos; at = text.find(binding, at)) {
        text.erase(at, binding.size());
    }
    return text;
}

std::string CloudController::payloadOf(const json& answer) const {
    // An empty result stands for each way of having no usable payload: no reason, a failed
    // decryption or another device's text. Callers test for that alone.
    const std::string& reason = textOf(answer, "reason");
    if (reason.empty()) return {};
    return openPayload(context_.storage.decryptCon(reason), context_.device.deviceID);
}

// Obeys the two orders the server can give inside an error: update the game, or log in to Facebook
// again. Both end with the application exiting.
void CloudController::applyErrorOrders(const json& answer) {
    // orderShown_ is never cleared here, so when several requests fail with the same order, the
    // player sees one dialog.
    if (textOf(answer, "result") != "Error" || orderShown_) return;
    std::string reason = textOf(answer, "reason");
    engine::App& app = context_.app;
    if (reason.find("updateVersion") != std::string::npos) {
        const std::string marker = "updateVersion|";
        // Strips the marker so that only the JSON with the store links is left to parse.
        for (size_t at = reason.find(marker); at != std::string::npos; at = reason.find(marker)) {
            reason.erase(at, marker.size());
        }
        json links = engine::parseJsonOrDiscarded(reason);
        // Kept in a member because the dialog's button is pressed after the answer is gone.
        // Anything but an object becomes an empty one, so the lookup in the callback stays valid.
        storeLinks_ = links.is_object() ? std::move(links) : json::object();
        orderShown_ = true;
        app.alerts().show("New Version", "Please update your game.", {"OK"}, [this, &app](int) {
            const std::string& link =
                textOf(storeLinks_, context_.device.isApple ? "apple" : "google");
            // Only a web address goes to the opener.
            if (engine::UrlOpener::isWebAddress(link)) app.urlOpener().open(link);
            // The exit follows whether or not there was a link to open.
            app.requestExit();
        });
    } else if (reason.find("invalid token") != std::string::npos) {
        orderShown_ = true;
        app.alerts().show("Invalid Request", "Please Re-login your Facebook account", {"OK"},
                          [this, &app](int) {
                              facebook_.resetTableFB();
                              app.requestExit();
                          });
    }
}

void CloudController::hideLoading() {
    context_.app.loading().hide();
}

void CloudController::sendAnonData() {
    json record = {{"device", context_.device.deviceID},
                   {"os", context_.device.isApple ? "IOS" : "Android"}};
    // Needs no login, and having no onAnswer it ignores what the server replies.
    send(record, {.notice = "attempting send anonym data"});
}

void CloudController::updateDeviceLogin() {
    if (!tokenStored() || inSimulator()) return;
    json record = loginRecord(cloud_wire::kUpdateDevice, {});
    record["random"] = nowSeconds();
    send(record,
         {.notice = nullptr, .onAnswer = [this](const json& answer) { applyErrorOrders(answer); }});
}

void CloudController::saveScore(double highScoreX, double highScoreY) {
    if (!tokenStored() || inSimulator()) return;
    json record = loginRecord(cloud_wire::kSaveScore, {"id", "name", "email"});
    addRecords(record);
    record["random"] = nowSeconds();
    record["highScoreX"] = highScoreX;
    record["highScoreY"] = highScoreY;
    send(record, {.notice = "attempting to save score",
                  .onAnswer = [this](const json& answer) { applyErrorOrders(answer); }});
}

void CloudController::doPostScore(double score, const std::string& msg,
                                  std::function<void()> onPosted, double bonus) {
    if (!tokenStored()) return;
    json record = loginRecord(cloud_wire::kPostScore, {"id"});
    record["random"] = nowSeconds();
    record["score"] = score;
    record["msg"] = msg;
    record["bonus"] = bonus;
    auto onAnswer = [this, bonus, onPosted = std::move(onPosted)](const json& answer) {
        engine::Alerts& alerts = context_.app.alerts();
        hideLoading();
        if (textOf(answer, "result") != "Success") {
            alerts.show("New Score", "Failed post your Score", {"OK"}, nullptr);
            applyErrorOrders(answer);
            return;
        }
        alerts.show("New Score", "Your Score has been posted to Facebook", {"OK"}, nullptr);
        if (payloadOf(answer) != "true") return;
        if (bonus > 0) addPowerUps(bonus);
        if (onPosted) onPosted();
    };
    send(record, {.notice = "attempting to publish score",
                  .retryOn = RetryOn::networkOnly,
                  .indicator = true,
                  .onAnswer = std::move(onAnswer)});
}

void CloudController::getScoreFacebook(ScoreListener& listener) {
    requestScores(baseRecord(cloud_wire::kFacebookScores), listener);
}

void CloudController::getWorldScore(ScoreListener& listener) {
    json record = baseRecord(cloud_wire::kWorldScores);
    record["random"] = nowSeconds();
    requestScores(std::move(record), listener);
}

void CloudController::requestScores(json record, ScoreListener& listener) {
    const json& fb = facebook_.facebookSettings;
    if (fb.contains("id") && fb["id"].is_string()) record["userId"] = fb["id"];
    if (tokenStored()) record["token"] = fb["access_token"];
    // The listener may be destroyed before the answer comes. The weak pointer then no longer
    // locks, and neither of its methods is called.
    std::weak_ptr<ScoreListener*> alive = listener.alive_;
    auto fail = [alive] {
        if (auto l = alive.lock()) (*l)->onLoadScoreFailed();
    };
    // Without a back end the list can never come: the listener hears so at once.
    if (!client_) return fail();
    // Each path either delivers a parsed list or reports failure, and then hides the indicator. An
    // answer marked "Success" still fails if its payload cannot be opened or parsed.
    auto onAnswer = [this, alive, fail](const json& answer) {
        if (textOf(answer, "result") == "Success") {
            const std::string payload = payloadOf(answer);
            const json list = engine::parseJsonOrDiscarded(payload);
            if (payload.empty() || list.is_discarded()) {
                fail();
            } else if (auto l = alive.lock()) {
                (*l)->onLoadScoreCompleted(list);
            }
        } else {
            fail();
            applyErrorOrders(answer);
        }
        hideLoading();
    };
    send(record, {.notice = "resend", .indicator = true, .onAnswer = onAnswer, .onFailed = fail});
}

void CloudController::saveDataToServer(UploadParams params) {
    if (!client_ || !tokenStored() || inSimulator()) {
        if (params.callFunction) params.callFunction();
        return;
    }
    json record = loginRecord(cloud_wire::kSaveData, {"id", "name", "email"});
    addRecords(record);
    record["sync"] = params.sync;
    const bool indicator = !params.silence;
    auto onAnswer = [this, sync = params.sync,
                     callFunction = std::move(params.callFunction)](const json& answer) {
        applyErrorOrders(answer);
        if (sync) {
            restoreDataToDevice(answer);
        } else if (callFunction) {
            callFunction();
        }
        hideLoading();
    };
    send(record,
         {.notice = "attempting to save data", .indicator = indicator, .onAnswer = onAnswer},
         params.text);
}

void CloudController::restoreDataFromServer(RestoreParams params) {
    if (!tokenStored()) return;
    json record = loginRecord(cloud_wire::kRestoreData, {"id"});
    send(record,
         {.notice = "attempting to restore data",
          .indicator = true,
          .onAnswer =
              [this](const json& answer) {
                  applyErrorOrders(answer);
                  restoreDataToDevice(answer);
                  hideLoading();
              }},
         params.text);
}

void CloudController::inviteFriends(InviteParams params) {
    if (!tokenStored()) return;
    json record = loginRecord(cloud_wire::kInviteFriends, {"id"});
    record["dataJson"] = params.dataTable.dump();
    record["totalData"] = params.total;
    auto onAnswer = [this, callFunction = std::move(params.callFunction)](const json& answer) {
        std::cout << answer.dump() << std::endl;
        if (textOf(answer, "result") == "Success") {
            const json payload = engine::parseJsonOrDiscarded(payloadOf(answer));
            const auto reward = payload.is_object() ? payload.find("reward") : payload.end();
            // A reward that is not a count of boosters is no reward.
            if (payload.is_object() && textOf(payload, "type") == "meteor" &&
                reward != payload.end() && reward->is_number() && reward->get<double>() >= 0 &&
                reward->get<double>() < kMostLevels) {
                addPowerUps(reward->get<double>());
                if (callFunction) callFunction(rewardText(reward->get<double>()));
            }
        } else {
            context_.app.alerts().show("Something Went Wrong", "Please Try Again", {"OK"}, nullptr);
            std::cout << textOf(answer, "reason") << std::endl;
        }
        hideLoading();
    };
    send(record,
         {.notice = "attempting to getting reward ",
          .indicator = true,
          .onAnswer = std::move(onAnswer)},
         params.text);
}

// Merges the server's copy into the local records. An answer that is not "Success", cannot be
// opened or is not an object changes nothing.
void CloudController::restoreDataToDevice(const json& answer) {
    if (textOf(answer, "result") != "Success") return;
    const std::string payload = payloadOf(answer);
    if (payload.empty()) return;
    const json data = engine::parseJsonOrDiscarded(payload);
    if (!data.is_object()) return;

    // A member the payload lacks, or gives as something other than a count, keeps the local
    // value: no record loses a field.
    auto count = [&data](const char* name) -> std::optional<double> {
        auto it = data.find(name);
        if (it == data.end() || !it->is_number()) return std::nullopt;
        const double value = it->get<double>();
        // Written as a negation so that NaN, which fails every comparison, is turned away as well.
        // The upper limit also keeps the cast to int64_t below in range.
        if (!(value >= 0 && value < kMostLevels)) return std::nullopt;
        return value;
    };
    // Starts from the stored levels and replaces only the members that pass count(). A level of
    // 3.7 is cut to 3 by the cast.
    Levels levels = context_.progress.loadUpgradeLevels(shell::UpgradeReader::anyRecord);
    for (const auto& [name, field] : kUpgradeFields) {
        if (auto value = count(name)) levels.*field = static_cast<int64_t>(*value);
    }
    shell::HighScoreRecord best = context_.progress.loadHighScoreRecord();
    for (const auto& [name, field] : kBestFields) {
        // Replaces the local best even when the server's is lower; the two are not compared.
        if (auto value = count(name)) best.*field = *value;
    }
    context_.progress.saveHighScoreRecord(best);
    context_.progress.saveUpgradeLevels(levels);
}

void CloudController::addPowerUps(double count) {
    // Loads the whole record and saves it whole, because the count is stored together with the
    // other levels. A fractional count is rounded: 2.5 adds 3.
    Levels levels = context_.progress.loadUpgradeLevels(shell::UpgradeReader::anyRecord);
    levels.powerUpLeft += std::llround(count);
    context_.progress.saveUpgradeLevels(levels);
}

void CloudController::getFacebookProfileByIds(const std::vector<std::string>& ids,
                                              std::function<void(const json&)> onSuccess,
                                              std::function<void(const CloudFailure&)> onFailure) {
    // Goes straight to the client, past send(), so there is no envelope, retry or indicator.
    // Without a client neither callback runs.
    if (!client_) return;
    client_->socialService().fetchProfiles(ids, std::move(onSuccess), std::move(onFailure));
}

void CloudController::saveFacebookProfile(const std::string& userName,
                                          const std::string& accessToken) {
    if (!client_) return;
    // Nothing waits for this link: success is ignored and a failure is just printed.
    client_->socialService().linkFacebook(userName, accessToken, nullptr, printFailure);
}

}  // namespace online
