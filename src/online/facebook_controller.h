// Facebook: login and logout, the record "b" (facebookSettings), the install report, the
// invitation dialog, a direct score post to the feed and the game's score list. Facebook is
// reached only through the client (online/facebook_client.h); with no application id every
// login fails at once and nothing is sent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "online/facebook_client.h"

namespace shell {
struct Context;
}

namespace online {

// A Facebook event as the client delivers it (see facebook_client.h for the members).
using FacebookListener = std::function<void(const nlohmann::json& event)>;

// The Facebook keys of the settings file, under "services".
struct FacebookConfig {
    static constexpr const char* kDefaultPermissions = "publish_actions, email,user_friends";

    std::string permissions = kDefaultPermissions;
    // The game's page in the games directory, and two pages on the maker's web server.
    std::string gamePage =
        "https://www.facebook.com/games/rezaduzizar/?fbs=-1&preview=1&locale=en_US";
    std::string iconUrl = "http://tumblet.example/icon_tumblet.png";
    std::string returnUrl = "http://tumblet.example/tumblet_facebook_img.php";
    FacebookClientSettings client;
};

FacebookConfig facebookConfigFor(const nlohmann::json& services);

class FacebookController {
  public:
    // Kinds of pendingRequest: which operation the next answer belongs to.
    static constexpr int kLoginGetToken = 1;
    static constexpr int kPostScoreOld = 2;
    static constexpr int kScores = 4;
    static constexpr int kLogout = -1;
    static constexpr int kLoginAuto = -2;

    // The client opens addresses with `opener` (the engine's URL opener when none is given) and
    // times a browser login with `clock` (real time when none is given).
    explicit FacebookController(shell::Context& context, FacebookClient::Opener opener = {},
                                FacebookClient::Clock clock = {});
    ~FacebookController();

    // Reads record "b"; an empty record when it is missing or unreadable.
    void load();

    // The install report with the game's Facebook application id; nothing without one.
    void publishInstall();

    // A login that asks for the permissions and then the profile. `done`, when given, hears
    // once whether it ended with the profile stored (a later login or logout drops it).
    void doLoginGetToken(FacebookListener listener = {}, std::function<void(bool)> done = {});
    // Reports the stored login without a browser; starts nothing while a login is live.
    void doLoginAuto(FacebookListener listener = {});
    void doLogout(FacebookListener listener = {});
    void doInvite();
    // A post to the player's feed; `hideGroupPostFacebook` runs when its success alert closes.
    void doPostScoreOld(int64_t score, const std::string& message,
                        std::function<void()> hideGroupPostFacebook = {});
    void getScoreFromFacebook(std::function<void(const nlohmann::json&)> onRequestFacebook);
    // A Graph request passed through; with no method only the path is sent.
    void request(std::string_view path, std::string_view method = {},
                 const nlohmann::json& params = nlohmann::json::object());
    void facebookListener(const nlohmann::json& event);

    // The screen that handed over its listener is going: events no longer reach it.
    void clearCustomListener() { customListener_ = nullptr; }

    // Writes facebookSettings to "b" and prints whether it was written.
    void saveTableFB();
    // Empties "b" and reloads it.
    void resetTableAccFB();
    // Empties "u", "a" and "b" and reloads facebookSettings (then empty).
    void resetTableFB();

    static std::string url_decode(std::string_view text) { return urlDecode(text); }

    nlohmann::json facebookSettings = nlohmann::json::object();
    bool isLogin = false;
    std::optional<int> pendingRequest;
    nlohmann::json pendingPost = nlohmann::json::object();

    const std::string& appId() const;
    const FacebookConfig& config() const { return config_; }
    FacebookClient& client() { return *client_; }

  private:
    void setPending(int kind);
    void onLoginEvent(const nlohmann::json& event);
    void onAnswer(const nlohmann::json& event);
    void onProfile(const std::string& response);
    void finishLogin(bool stored);
    void reloadFacebookSettings();
    void print(const std::string& text) const;  // a console line, tokens masked

    shell::Context& context_;
    FacebookConfig config_;
    std::unique_ptr<FacebookClient> client_;
    FacebookListener customListener_;
    std::function<void()> currentScene_;  // its hideGroupPostFacebook
    std::function<void(const nlohmann::json&)> scoreCallBack_;
    std::function<void(bool)> loginDone_;
};

}  // namespace online
