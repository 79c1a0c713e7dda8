// Loopback stand-ins for the two outside parties of a desktop Facebook login: the Graph and token
// endpoints (a cpp-httplib server) and the player's browser (an opener that requests the
// redirect address on a thread of its own, as a browser would after the player agreed).
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/app.h"
#include "engine/crypto.h"
#include "online/facebook_client.h"

namespace online_test {

using nlohmann::json;
using namespace std::chrono_literals;

inline constexpr const char* kAppId = "123456789012345";
inline constexpr const char* kCode = "the-code";
inline constexpr const char* kToken = "EAAsecretToken42";
// The application's own token, with which a server asks whose a player's token is.
inline constexpr const char* kAppToken = "app-token-of-tumblet";

class FacebookPeer {
  public:
    FacebookPeer() {
        server_.Get("/oauth/access_token", [this](const httplib::Request& q, httplib::Response& s) {
            record(q);
            std::lock_guard lock(mutex_);
            const std::string verifier = q.get_param_value("code_verifier");
            // The verifier is checked against the challenge when this peer's browser saw the
            // dialog; a browser of another process tells it nothing.
            const bool pkce = challenge_.empty()
                                  ? !verifier.empty()
                                  : engine::crypto::base64UrlEncode(
                                        engine::crypto::sha256(verifier)) == challenge_ &&
                                        q.get_param_value("redirect_uri") == redirectUri_;
            const bool good = q.get_param_value("client_id") == kAppId &&
                              q.get_param_value("code") == kCode && pkce;
            if (!good) {
                s.status = 400;
                s.set_content(R"({"error":{"message":"Invalid verification code"}})",
                              "application/json");
                return;
            }
            s.set_content(
                json{{"access_token", kToken}, {"token_type", "bearer"}, {"expires_in", 5183944}}
                    .dump(),
                "application/json");
        });
        server_.Get("/me", [this](const httplib::Request& q, httplib::Response& s) {
            record(q);
            if (q.get_param_value("access_token") != kToken) {
                s.status = 400;
                s.set_content(R"({"error":{"message":"Invalid OAuth access token"}})",
                              "application/json");
                return;
            }
            std::lock_guard lock(mutex_);
            s.set_content(profile.dump(), "application/json");
        });
        server_.Get("/debug_token", [this](const httplib::Request& q, httplib::Response& s) {
            record(q);
            if (q.get_param_value("access_token") != kAppToken) {
                s.status = 400;
                s.set_content(R"({"error":{"message":"Invalid OAuth access token"}})",
                              "application/json");
                return;
            }
            const bool valid = q.get_param_value("input_token") == kToken;
            std::lock_guard lock(mutex_);
            s.set_content(json{{"data",
                                {{"app_id", kAppId},
                                 {"is_valid", valid},
                                 {"user_id", profile.value("id", "")}}}}
                              .dump(),
                          "application/json");
        });
        server_.Get(R"(/(\d+)/scores)", [this](const httplib::Request& q, httplib::Response& s) {
            record(q);
            s.set_content(R"({"data":[{"score":42,"user":{"id":"7","name":"Ann"}}]})",
                          "application/json");
        });
        server_.Post(R"(/(me/feed|feed|\d+/activities))",
                     [this](const httplib::Request& q, httplib::Response& s) {
                         record(q);
                         if (q.path.ends_with("feed")) {
                             std::lock_guard lock(mutex_);
                             posts_.push_back(q.get_param_value("message"));
                         }
                         s.set_content(R"({"id":"post_1"})", "application/json");
                     });
        // One request per connection: the game's kept-alive connections never hold up the stop.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~FacebookPeer() {
        for (auto& t : browsers_) t.join();
        server_.stop();
        thread_.join();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // What the browser finds on the redirect: the query it requests there.
    enum class Answer { agree, wrongState, noCode, deny };

    // An opener that plays the browser: it notes the dialog address and, for a login dialog,
    // requests the redirect address with the answer given.
    online::FacebookClient::Opener browser(Answer answer = Answer::agree) {
        return [this, answer](const std::string& url) {
            std::lock_guard lock(mutex_);
            opened.push_back(url);
            if (url.find("/dialog/oauth?") == std::string::npos) return true;
            std::string redirect, state;
            for (const auto& [key, value] : online::parseQuery(url.substr(url.find('?') + 1))) {
                if (key == "redirect_uri") redirect = value;
                if (key == "state") state = value;
                if (key == "code_challenge") challenge_ = value;
            }
            redirectUri_ = redirect;
            std::string query;
            switch (answer) {
                case Answer::agree:
                    query = "?code=" + std::string(kCode) + "&state=" + state;
                    break;
                case Answer::wrongState:
                    query = "?code=" + std::string(kCode) + "&state=x";
                    break;
                case Answer::noCode:
                    query = "?state=" + state;
                    break;
                case Answer::deny:
                    query = "?error=access_denied&state=" + state;
                    break;
            }
            browsers_.emplace_back([redirect, query] {
                const std::string hostPort = redirect.substr(7, redirect.size() - 8);
                httplib::Client client("http://" + hostPort);
                client.Get("/" + query);
            });
            return true;
        };
    }

    // "GET /me" and the like, in the order they came.
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // The message of every feed post, in order.
    std::vector<std::string> posts() {
        std::lock_guard lock(mutex_);
        return posts_;
    }
    std::vector<std::string> openedUrls() {
        std::lock_guard lock(mutex_);
        return opened;
    }

    json profile = {{"id", "10001"},
                    {"name", "Ann Example"},
                    {"email", "ann@example.com"},
                    {"gender", "female"},
                    {"timezone", 7}};

  private:
    void record(const httplib::Request& q) {
        std::lock_guard lock(mutex_);
        requests_.push_back(q.method + " " + q.path);
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::string challenge_, redirectUri_;
    std::vector<std::string> requests_, opened, posts_;
    std::vector<std::thread> browsers_;
};

// Runs frames until the condition holds, with a generous bound so that a fault fails the test
// instead of hanging it. The peers answer on threads of their own, in real time.
inline bool runUntil(engine::App& app, const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        app.runFrame();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace online_test
