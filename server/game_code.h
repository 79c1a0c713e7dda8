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
    double maxScore = 10'000'000;                          // a best score above is refused
    int invitesRewardedPerDay = 20;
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
    static constexpr int kMostInvitesRewarded = 50;  // in one request
    static constexpr size_t kLongestName = 64;       // characters

    // `graph` may be null: then players are known by their device.
    GameCode(Store& store, Graph* graph, GameCodeSettings settings, std::function<int64_t()> now);

    Outcome run(std::string_view body);
    Outcome link(std::string_view body);
    Outcome profiles(std::string_view body);

    // Whether run() of this body asks the Graph (it carries a token and there is a Graph), so
    // that the caller can keep such requests apart from the rest.
    bool asksGraph(std::string_view body) const;
    // The device a body of run() speaks for; "" when it names none.
    std::string deviceOf(std::string_view body) const;

    // The text of a name as the lists show it: printable characters only, at most
    // kLongestName of them.
    static std::string printableName(std::string_view name);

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
    // Whether the request carries the device secret its device's backup is bound to, binding
    // a backup bound to none yet. Runs in the request's transaction.
    std::optional<bool> holdsSecret(const std::string& player, const nlohmann::json& request);

    Store& store_;
    Graph* graph_;
    GameCodeSettings settings_;
    std::function<int64_t()> now_;
};

}  // namespace server
