// Facebook: login and logout, the record "b" (facebookSettings), the install report, the
// invitation dialog and the score posts. The client arrives with the Facebook issue; until then
// nothing is sent and the record is kept as loaded.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace shell {
struct Context;
}

namespace online {

// A Facebook event as the client delivers it (login phases, Graph answers, dialog results).
using FacebookListener = std::function<void(const nlohmann::json& event)>;

class FacebookController {
  public:
    explicit FacebookController(shell::Context& context);

    // Reads record "b"; an empty record when it is missing or unreadable.
    void load();

    // The install report with the game's Facebook application id; nothing without one.
    void publishInstall();

    void doLoginGetToken(FacebookListener listener = {});
    void doLoginAuto(FacebookListener listener = {});
    void doLogout(FacebookListener listener = {});
    void doInvite();
    // The end-of-run share: a post of the score as the results show it (commas included).
    // Nothing happens while Facebook is off; with it on, the text waits for the client.
    void doPostScore(std::string_view scoreText);
    void getScoreFromFacebook(std::function<void(const nlohmann::json&)> onRequestFacebook);
    void request(std::string_view path, std::string_view method = {},
                 const nlohmann::json& params = nlohmann::json::object());
    void facebookListener(const nlohmann::json& event);

    // Writes facebookSettings to "b" and prints whether it was written.
    void saveTableFB();
    // Empties "b" and reloads it.
    void resetTableAccFB();
    // Empties "u", "a" and "b" and reloads facebookSettings (then empty).
    void resetTableFB();

    nlohmann::json facebookSettings = nlohmann::json::object();
    bool isLogin = false;
    std::optional<int> pendingRequest;
    // The score text of the latest share asked for while Facebook is on.
    std::optional<std::string> pendingScorePost;

    const std::string& appId() const;

  private:
    shell::Context& context_;
    FacebookListener customListener_;
};

}  // namespace online
