// The cloud back end's client: runs server code (and the social service's two calls) as signed
// HTTPS posts to the configured base address. Every call ends in exactly one of its two
// callbacks, on the event thread; several calls may be outstanding. Calls still outstanding when
// the client goes are cancelled: their callbacks never run. A request the server refuses for a
// time stamp too far off its clock is sent once more on the server's time, and the difference is
// kept for the later requests.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/http.h"

namespace online {

// Why a call failed: message, application error code, HTTP error code, details ("null" when the
// failure has no such value).
struct CloudFailure {
    static constexpr const char* kNetworkMessage = "Please check your network connection";
    static constexpr const char* kRejectedMessage = "Bad Request";

    std::string message, appErrorCode = "null", httpErrorCode = "null", details = "null";
};

struct CloudClientConfig {
    std::string baseAddress;  // must pass cloud_wire::baseAddressProblem
    std::string appKey, secretKey;
    std::string caFile;  // when set, the certificates that the server's must chain to
    long timeoutMs = 15000;
    // Seconds since the Unix epoch, for the request stamps.
    std::function<int64_t()> now;
};

class CloudClient {
  public:
    using Success = std::function<void(const nlohmann::json& answer)>;
    using Failure = std::function<void(const CloudFailure& failure)>;

    // The address must pass baseAddressProblem.
    CloudClient(engine::Http& http, CloudClientConfig config);
    ~CloudClient();
    CloudClient(const CloudClient&) = delete;
    CloudClient& operator=(const CloudClient&) = delete;

    // Runs the named server code with the body (a JSON object).
    void run(std::string_view codeName, const nlohmann::json& body, Success onSuccess,
             Failure onFailure);

    // The social-service handle: Facebook account links and profiles.
    class SocialService {
      public:
        void linkFacebook(const std::string& userName, const std::string& accessToken,
                          Success onSuccess, Failure onFailure);
        // The server names only the friends the token sees, and its owner.
        void fetchProfiles(const std::vector<std::string>& ids, const std::string& accessToken,
                           Success onSuccess, Failure onFailure);

      private:
        friend class CloudClient;
        explicit SocialService(CloudClient& client) : client_(client) {}
        CloudClient& client_;
    };
    SocialService& socialService() { return social_; }

    size_t outstanding() const { return outstanding_.size(); }

    // Seconds added to the local clock for the stamps: the server's time as its last stale-stamp
    // refusal told, 0 until then.
    int64_t clockOffset() const { return clockOffset_; }

    // How an answer reaches the callbacks: an object with `state` (or an empty answer, as
    // result "Error" and reason "no message") is a success; everything else a failure. A
    // request turned away for its rate (429) is a transport failure, like no answer at all.
    static std::variant<nlohmann::json, CloudFailure> interpret(const engine::HttpResponse& answer);

  private:
    void post(const std::string& path, std::string body, Success onSuccess, Failure onFailure,
              bool onServerTime = false);
    // The server's time of a stale-stamp refusal; nothing for any other answer.
    static std::optional<int64_t> serverTimeOf(const engine::HttpResponse& answer);

    engine::Http& http_;
    CloudClientConfig config_;
    std::string basePath_;  // the path part of the base address, without a trailing "/"
    SocialService social_{*this};
    std::set<engine::HttpRequestId> outstanding_;
    int64_t clockOffset_ = 0;
};

}  // namespace online
