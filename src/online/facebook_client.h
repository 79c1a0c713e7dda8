// The desktop's Facebook client, our own: the login through the system browser (OAuth 2.0
// authorisation code with PKCE, redirected to a loopback listener on 127.0.0.1, as native desktop
// applications do), Graph requests over HTTPS, dialogs opened in the browser and the install
// report. Nothing blocks a frame, and every event reaches the listener on the event thread, never
// from inside the call that caused it.
//
// Events are JSON objects with "name" "fbconnect" and:
//   {"type": "session", "phase": "login", "token": text, "expiration": seconds since the epoch}
//   {"type": "session", "phase": "loginCancelled" | "loginFailed" | "logout"}
//   {"type": "request", "isError": true/false, "response": text}  (the Graph answer's body)
//   {"type": "dialog", "data": the dialog's name, "response": text, "isError": true/false}
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/http.h"
#include "engine/timers.h"

namespace engine {
class App;
class LoopbackListener;
}  // namespace engine

namespace online {

namespace fbevent {
inline constexpr const char* kSession = "session";
inline constexpr const char* kRequest = "request";
inline constexpr const char* kDialog = "dialog";
inline constexpr const char* kLogin = "login";
inline constexpr const char* kLoginCancelled = "loginCancelled";
inline constexpr const char* kLoginFailed = "loginFailed";
inline constexpr const char* kLogout = "logout";
}  // namespace fbevent

struct FacebookClientSettings {
    std::string graphBase = "https://graph.facebook.com";
    std::string dialogBase = "https://www.facebook.com";
    uint16_t redirectPort = 0;  // 0: a free port of the system's choice
    std::string clientToken;    // the application's client token (install report); never printed
};

class FacebookClient {
  public:
    static constexpr double kLoginTimeoutMs = 180000;
    static constexpr size_t kMaxAnswerBytes = 1 << 20;
    static constexpr long kRequestTimeoutMs = 30000;

    using Listener = std::function<void(const nlohmann::json& event)>;
    // Opens an address in the system browser; false when the browser could not be started.
    using Opener = std::function<bool(const std::string& url)>;
    // Milliseconds of real time: a browser login waits on the player, not on the game clock.
    using Clock = std::function<double()>;

    FacebookClient(engine::App& app, FacebookClientSettings settings, Opener opener,
                   Listener listener, Clock clock = {});
    ~FacebookClient();
    FacebookClient(const FacebookClient&) = delete;
    FacebookClient& operator=(const FacebookClient&) = delete;

    // With permissions: the browser login, which replaces one still waiting. Without: the stored
    // session is reported ("login" while its expiry lies ahead, "loginFailed" otherwise) and no
    // browser is opened. An empty application id fails at once and sends nothing.
    void login(const std::string& appId, const std::optional<std::string>& permissions);
    void logout();
    // A Graph request: GET parameters go in the query, others in a form body. The session's
    // token is added when the parameters carry none.
    void request(std::string_view path, std::string_view method, const nlohmann::json& params);
    void showDialog(std::string_view name, const nlohmann::json& params);
    void publishInstall(const std::string& appId, const std::string& anonId);

    // The session of an earlier run, for logins without a browser.
    void restoreSession(std::string token, double expiration);
    void forgetSession();

    bool loginWaiting() const { return login_ != nullptr; }
    // The redirect address of the waiting login ("http://127.0.0.1:PORT/"); empty without one.
    std::string redirectUri() const;

  private:
    struct BrowserLogin;
    struct Session {
        std::string token;
        double expiration = 0;
    };

    void step();
    void pollLogin();
    void exchangeCode(const std::string& code);
    void endLogin(const char* phase);
    void queue(nlohmann::json event);
    void updateFrameListener();
    void deliver(const nlohmann::json& event);
    engine::HttpRequestId send(engine::HttpRequest request,
                               std::function<void(const engine::HttpResponse&)> done);
    std::string graphUrl(std::string_view path) const;

    engine::App& app_;
    FacebookClientSettings settings_;
    Opener opener_;
    Listener listener_;
    Clock clock_;
    bool graphAllowed_ = false, dialogAllowed_ = false;
    std::optional<Session> session_;
    std::unique_ptr<BrowserLogin> login_;
    std::vector<nlohmann::json> queued_;
    std::vector<engine::HttpRequestId> requests_;
    engine::Subscription frameListener_;  // while something waits for a frame
};

// The text with "+" as a blank and every "%" with two hexadecimal digits as that byte.
std::string urlDecode(std::string_view text);
// "a=1&b=2" into its decoded pairs, in order.
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query);
// An https address, or an http one on the loopback host (development and test peers).
bool isSecureOrLoopback(std::string_view url);

}  // namespace online
