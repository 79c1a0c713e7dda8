// The server code "Tumblet": opens a request's envelope, checks the client's version and the
// player's token, does the work of the request's kind in one transaction and seals the answer's
// payload for the requesting device. Also the social service's two calls.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "graph.h"
#include "store.h"

namespace server {

struct GameCodeSettings {
    std::string cloudKey;
    int minClientVersion = 0;                              // 0: every version is served
    nlohmann::json storeLinks = nlohmann::json::object();  // "apple", "google"
};

// An HTTP answer: status and JSON body, with what was asked and, for a refusal or a failure,
// why (for the server's log only).
struct Outcome {
    int status = 200;
    nlohmann::json body;
    std::string kind;
    std::string why;
};

class GameCode {
  public:
    static constexpr int kWorldListLength = 100;
    static constexpr int kMostInvitesRewarded = 50;

    // `graph` may be null: then players are known by their device.
    GameCode(Store& store, Graph* graph, GameCodeSettings settings, std::function<int64_t()> now);

    Outcome run(std::string_view body);
    Outcome link(std::string_view body);
    Outcome profiles(std::string_view body);

    // Whether run() of this body asks the Graph (it carries a token and there is a Graph), so
    // that the caller can keep such requests apart from the rest.
    bool asksGraph(std::string_view body) const;

    // A refused request's answer: the client gets the status's generic text, the log `why`.
    static Outcome rejected(int status, std::string why, std::string kind = "-");

  private:
    struct Player {
        std::string key, facebookId, name;
    };
    std::optional<nlohmann::json> open(std::string_view body) const;
    Outcome answer(const nlohmann::json& request, const std::string& state);
    Outcome storeFailed(const std::string& kind, const std::string& cause) const;
    Outcome error(const std::string& state, const std::string& reason) const;
    Outcome success(const std::string& state, const std::string& payload,
                    const std::string& deviceID) const;
    nlohmann::json scoreList(const std::vector<ScoreRow>& rows) const;
    nlohmann::json restorePayload(const std::string& player);

    Store& store_;
    Graph* graph_;
    GameCodeSettings settings_;
    std::function<int64_t()> now_;
};

}  // namespace server
