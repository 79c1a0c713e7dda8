// The server code "Tumblet": opens a request's envelope, checks the client's version and the
// player's token, does the work of the request's kind in one transaction and seals the answer's
// payload for the requesting device. Also the social service's two calls.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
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

// An HTTP answer: status and JSON body.
struct Outcome {
    int status = 200;
    nlohmann::json body;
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

    // A rejected request's answer.
    static Outcome rejected(int status, const char* code, const char* details);

  private:
    struct Player {
        std::string key, facebookId, name;
    };
    Outcome answer(const nlohmann::json& request, const std::string& state);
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
