/*
 * Turns the client's session and request events into changes of the login record, the saved
 * progress and the callbacks that screens hand over. Logins, logout, the score post and the score
 * list each note their kind in pendingRequest, and when an event arrives later on the event
 * thread, the kind noted at that moment decides what it means. A full login takes two rounds: the
 * session event brings the token and starts a profile request, and only the profile's answer
 * writes the record to storage. The token lives both in facebookSettings and in the client, so
 * resets go through a reload that updates the two together.
 */
#include "online/facebook_controller.h"

#include <iostream>

#include "engine/json.h"
#include "shell/context.h"

namespace online {

namespace {

using nlohmann::json;

// A missing key, a value of another type and a JSON value that is no object all give an empty
// text, so callers test only for emptiness.
std::string textOf(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The profile's id as text: Graph gives it as a text, an odd peer may give a number.
std::optional<std::string> idOf(const json& profile) {
    auto it = profile.find("id");
    if (it == profile.end()) return std::nullopt;
    if (it->is_string() && !it->get_ref<const std::string&>().empty())
        return it->get<std::string>();
    if (it->is_number_integer()) return it->dump();
    return std::nullopt;
}

}  // namespace

FacebookConfig facebookConfigFor(const json& services) {
    FacebookConfig config;
    if (!services.is_object()) return config;
    // A key that is missing, not a text or empty leaves the default in place, so an empty setting
    // cannot blank a page address or the permissions.
    const auto text = [&services](const char* key, std::string& out) {
        auto it = services.find(key);
        if (it != services.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            out = it->get<std::string>();
    };
    text("facebookPermissions", config.permissions);
    text("facebookGamePage", config.gamePage);
    text("facebookIconUrl", config.iconUrl);
    text("facebookReturnUrl", config.returnUrl);
    text("facebookGraphBase", config.client.graphBase);
    text("facebookDialogBase", config.client.dialogBase);
    text("facebookClientToken", config.client.clientToken);
    // The range is checked in 64 bits before narrowing: 70000 would otherwise wrap to port 4464. A
    // rejected value leaves the default 0, a free port of the system's choice.
    auto port = services.find("facebookRedirectPort");
    if (port != services.end() && port->is_number_integer() && port->get<long long>() >= 0 &&
        port->get<long long>() <= 65535) {
        config.client.redirectPort = static_cast<uint16_t>(port->get<int>());
    }
    return config;
}

FacebookController::FacebookController(shell::Context& context, FacebookClient::Opener opener,
                                       FacebookClient::Clock clock)
    : context_(context), config_(facebookConfigFor(context.config.services.raw)) {
    if (!opener) {
        engine::UrlOpener& urls = context.app.urlOpener();
        opener = [&urls](const std::string& url) { return urls.open(url); };
    }
    // The client keeps this pointer in its listener, which holds because the controller owns the
    // client and can be neither copied nor moved.
    client_ = std::make_unique<FacebookClient>(
        context.app, config_.client, std::move(opener),
        [this](const json& event) { facebookListener(event); }, std::move(clock));
}

FacebookController::~FacebookController() = default;

const std::string& FacebookController::appId() const {
    return context_.config.services.facebookAppId;
}

void FacebookController::load() {
    reloadFacebookSettings();
    // A stored token is not yet a live login; only a session event with phase "login" sets the
    // flag.
    isLogin = false;
    pendingRequest.reset();
}

void FacebookController::reloadFacebookSettings() {
    facebookSettings = shell::facebookSettingsFor(context_.storage.loadTable(shell::kFacebookFile));
    const std::string token = textOf(facebookSettings, "access_token");
    client_->restoreSession(token, shell::numberField(facebookSettings, "expiration", 0));
}

void FacebookController::publishInstall() {
    client_->publishInstall(appId(), context_.device.deviceID);
}

void FacebookController::setPending(int kind) {
    pendingRequest = kind;
    // Only the login that asked for the profile can still bring it.
    if (kind != kLoginGetToken) loginDone_ = nullptr;
}

void FacebookController::doLoginGetToken(FacebookListener listener,
                                         std::function<void(bool)> done) {
    if (listener) customListener_ = std::move(listener);
    setPending(kLoginGetToken);
    // Set after setPending, which keeps an earlier callback for this kind; the assignment then
    // drops that one uncalled.
    loginDone_ = std::move(done);
    client_->login(appId(), config_.permissions);
}

void FacebookController::doLoginAuto(FacebookListener listener) {
    if (listener) customListener_ = std::move(listener);
    // The listener above is taken even when a login is live, while the pending kind stays
    // untouched, so a running operation still gets its answer.
    if (isLogin) return;
    setPending(kLoginAuto);
    client_->login(appId(), std::nullopt);
}

void FacebookController::doLogout(FacebookListener listener) {
    if (listener) customListener_ = std::move(listener);
    setPending(kLogout);
    // The local data goes at once, without waiting for the client; a "logout" event then repeats
    // the reset in onLoginEvent.
    resetTableFB();
    client_->logout();
}

void FacebookController::doInvite() {
    client_->showDialog("apprequests", {{"app_id", appId()},
                                        {"title", "Tumblet"},
                                        {"message", "You should download this game!"},
                                        {"redirect_uri", config_.gamePage}});
}

void FacebookController::doPostScoreOld(int64_t score, const std::string& message,
                                        std::function<void()> hideGroupPostFacebook) {
    // Kept as a member because onLoginEvent sends it again when a login arrives while this post is
    // still the pending kind. "actions" is dumped to text since the post travels as flat form
    // fields.
    pendingPost = {
        {"message", message},
        {"picture", config_.iconUrl},
        {"redirect_uri", config_.returnUrl},
        {"description", "I just scored " + std::to_string(score) + " points in Tumblet"},
        {"actions", json{{"name", "Download"}, {"link", config_.gamePage}}.dump()},
        {"name", "Tumblet - Rock On!"},
        {"caption", "New Score"},
    };
    currentScene_ = std::move(hideGroupPostFacebook);
    setPending(kPostScoreOld);
    context_.app.loading().show();
    client_->request("me/feed", "POST", pendingPost);
}

void FacebookController::getScoreFromFacebook(std::function<void(const json&)> onRequestFacebook) {
    json params = json::object();
    if (const std::string token = textOf(facebookSettings, "access_token"); !token.empty())
        params["access_token"] = token;
    client_->request(appId() + "/scores", "GET", params);
    // Setting the callback and the kind after the request is sound only because the client never
    // delivers an event from inside the call.
    scoreCallBack_ = std::move(onRequestFacebook);
    setPending(kScores);
}

void FacebookController::request(std::string_view path, std::string_view method,
                                 const json& params) {
    if (method.empty()) {
        client_->request(path, "", json::object());
    } else {
        client_->request(path, method, params);
    }
}

void FacebookController::facebookListener(const json& event) {
    const std::string type = textOf(event, "type");
    if (type == fbevent::kSession) {
        onLoginEvent(event);
    } else if (type == fbevent::kRequest) {
        onAnswer(event);
    } else if (type == fbevent::kDialog) {
        for (const char* key : {"type", "name", "data"}) {
            auto it = event.find(key);
            print(std::string("event ") + key + ":" +
                  (it == event.end() ? ""
                   : it->is_string() ? it->get<std::string>()
                                     : it->dump()));
        }
        auto response = event.find("response");
        print("event response: " + (response == event.end() ? std::string()
                                    : response->is_string() ? response->get<std::string>()
                                                            : response->dump()));
    }
    // Runs last, so the listener already sees the updated isLogin and facebookSettings, and a
    // login's done callback may have run before it.
    if (customListener_) {
        // The listener may replace itself while it runs.
        FacebookListener listener = customListener_;
        listener(event);
    }
}

void FacebookController::onLoginEvent(const json& event) {
    isLogin = false;
    const std::string phase = textOf(event, "phase");
    if (phase == fbevent::kLogin) {
        // Changed in memory only: a login that ends before its profile arrives leaves the stored
        // record as it was.
        facebookSettings["access_token"] = textOf(event, "token");
        facebookSettings["expiration"] = shell::numberField(event, "expiration", 0);
        isLogin = true;
        if (pendingRequest == kLoginGetToken) {
            client_->request("me", "GET", {{"fields", "id,name,email,gender,timezone"}});
        } else if (pendingRequest == kPostScoreOld) {
            client_->request("feed", "POST", pendingPost);
        }
    } else {
        // A cancelled or failed login keeps the record and the progress; only a logout wipes them.
        if (phase == fbevent::kLogout) resetTableFB();
        finishLogin(false);
    }
}

void FacebookController::onAnswer(const json& event) {
    // Only an answer that says it is no error counts as one.
    auto flag = event.find("isError");
    const bool isError = flag == event.end() || !flag->is_boolean() || flag->get<bool>();
    const std::string response = textOf(event, "response");
    if (!isError) {
        if (pendingRequest == kLoginGetToken) {
            onProfile(response);
        } else if (pendingRequest == kPostScoreOld) {
            context_.app.alerts().show("New Score", "Your Score has been posted to Facebook",
                                       {"OK"}, [this](int) {
                                           // Taken when the alert closes, not when the answer
                                           // comes. The member is emptied before the call because
                                           // a moved-from function has no defined content, and so
                                           // that the callback may start another post with its
                                           // own.
                                           if (auto hide = std::move(currentScene_)) {
                                               currentScene_ = nullptr;
                                               hide();
                                           }
                                       });
        } else if (pendingRequest == kScores) {
            print(response);
            const json list = engine::parseJsonOrDiscarded(response);
            if (!list.is_discarded() && scoreCallBack_) scoreCallBack_(list);
        }
    } else {
        if (pendingRequest == kLogout) {
            resetTableFB();
            isLogin = false;
        } else if (pendingRequest == kPostScoreOld) {
            print(response);
            // A failed post shows no alert, so its callback is dropped without running.
            currentScene_ = nullptr;
        } else if (pendingRequest == kLoginGetToken) {
            finishLogin(false);
        }
    }
    context_.app.loading().hide();
}

void FacebookController::onProfile(const std::string& response) {
    const json profile = engine::parseJsonOrDiscarded(response);
    const auto id = profile.is_object() ? idOf(profile) : std::nullopt;
    // Without a usable id nothing is written; this also catches an answer that is not JSON or not
    // an object.
    if (!id) return finishLogin(false);
    for (const char* key : {"email", "name", "gender", "timezone"}) {
        auto it = profile.find(key);
        if (it != profile.end() && !it->is_null()) {
            // A field the new profile lacks is erased below, so an earlier player's email cannot
            // stay beside the new id.
            facebookSettings[key] = *it;
        } else {
            facebookSettings.erase(key);
        }
    }
    facebookSettings["id"] = *id;
    saveTableFB();
    finishLogin(true);
}

void FacebookController::finishLogin(bool stored) {
    // Moved out and cleared first, so it runs at most once and may itself start a login whose new
    // callback survives.
    if (auto done = std::move(loginDone_)) {
        loginDone_ = nullptr;
        done(stored);
    }
}

void FacebookController::saveTableFB() {
    const bool saved = context_.storage.saveTable(facebookSettings, shell::kFacebookFile);
    std::cout << (saved ? "true" : "false") << std::endl;
}

// Unlike resetTableFB, this leaves the progress alone.
void FacebookController::resetTableAccFB() {
    context_.storage.saveTable(json::object(), shell::kFacebookFile);
    reloadFacebookSettings();
}

void FacebookController::resetTableFB() {
    context_.progress.reset();
    context_.storage.saveTable(json::object(), shell::kFacebookFile);
    // Reloading also hands the emptied token to the client, so a later automatic login does not
    // find the old session.
    reloadFacebookSettings();
}

void FacebookController::print(const std::string& text) const {
    std::string line = text;
    const std::string token = textOf(facebookSettings, "access_token");
    // An empty token must skip the loop: it would match at every position and the replacing would
    // never end. With the token XYZ, "a=XYZ&b=XYZ" prints as "a=[token]&b=[token]".
    if (!token.empty()) {
        for (size_t at = line.find(token); at != std::string::npos; at = line.find(token, at))
            line.replace(at, token.size(), "[token]");
    }
    std::cout << line << std::endl;
}

}  // namespace online
