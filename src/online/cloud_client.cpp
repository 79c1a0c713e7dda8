#include "online/cloud_client.h"

#include <chrono>
#include <utility>

#include "engine/json.h"
#include "engine/log.h"
#include "online/cloud_wire.h"

namespace online {

namespace {

using nlohmann::json;

// A text member, cut short: failure values are printed.
std::string member(const json& object, const char* key) {
    constexpr size_t kLongest = 200;
    auto it = object.find(key);
    // A missing member reads "null", the same as a CloudFailure default. Values that are not
    // strings are given as JSON text, so the number 42 becomes "42".
    if (it == object.end()) return "null";
    std::string text = it->is_string() ? it->get<std::string>() : it->dump();
    if (text.size() > kLongest) text.resize(kLongest);
    return text;
}

bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Why a call failed, for the maintainer: the transport's own reason (a certificate, a refused
// redirect, an answer too large, a time-out), or what the server answered.
std::string causeOf(const engine::HttpResponse& answer, const CloudFailure& failure) {
    if (!answer.ok) return answer.error.empty() ? "no answer" : answer.error;
    if (answer.status < 200 || answer.status >= 300)
        return "the server answered with status " + std::to_string(answer.status);
    return failure.details;
}

int64_t systemSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

CloudClient::CloudClient(engine::Http& http, CloudClientConfig config)
    : http_(http), config_(std::move(config)) {
    if (!config_.now) config_.now = systemSeconds;
    std::string& base = config_.baseAddress;
    while (base.ends_with('/')) base.pop_back();
    // Finds the path after the host. With the scheme "https" the search starts at index 8, past
    // the "://", whose slashes would otherwise match. A host followed by "/api/" has lost its last
    // slash by now and gives "/api"; a bare host leaves basePath_ empty.
    const std::string_view address = base;
    const size_t scheme = address.find("://");
    const size_t slash = address.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
    if (slash != std::string_view::npos) basePath_ = std::string(address.substr(slash));
}

CloudClient::~CloudClient() {
    for (engine::HttpRequestId id : outstanding_) http_.cancel(id);
}

void CloudClient::run(std::string_view codeName, const json& body, Success onSuccess,
                      Failure onFailure) {
    post(cloud_wire::codePath(codeName), body.dump(), std::move(onSuccess), std::move(onFailure));
}

void CloudClient::SocialService::linkFacebook(const std::string& userName,
                                              const std::string& accessToken, Success onSuccess,
                                              Failure onFailure) {
    const json body = {{"userName", userName}, {"accessToken", accessToken}};
    client_.post(cloud_wire::kLinkPath, body.dump(), std::move(onSuccess), std::move(onFailure));
}

void CloudClient::SocialService::fetchProfiles(const std::vector<std::string>& ids,
                                               Success onSuccess, Failure onFailure) {
    const json body = {{"ids", ids}};
    client_.post(cloud_wire::kProfilesPath, body.dump(), std::move(onSuccess),
                 std::move(onFailure));
}

void CloudClient::post(const std::string& path, std::string body, Success onSuccess,
                       Failure onFailure) {
    const std::string fullPath = basePath_ + path;
    const std::string stamp = std::to_string(config_.now());
    engine::HttpRequest request;
    request.method = "POST";
    request.url = config_.baseAddress + path;
    request.headers = {
        {"Content-Type", "application/json"},
        {cloud_wire::kKeyHeader, config_.appKey},
        {cloud_wire::kTimeHeader, stamp},
        {cloud_wire::kSignatureHeader,
         cloud_wire::signature(config_.secretKey, "POST", fullPath, stamp, body)},
    };
    request.body = std::move(body);
    request.timeoutMs = config_.timeoutMs;
    request.maxBytes = cloud_wire::kMaxAnswerBytes;
    request.caFile = config_.caFile;

    // The id is known only once request() returns; the answer never comes before that.
    auto id = std::make_shared<engine::HttpRequestId>(0);
    *id = http_.request(std::move(request),
                        [this, id, path, onSuccess = std::move(onSuccess),
                         onFailure = std::move(onFailure)](const engine::HttpResponse& response) {
                            outstanding_.erase(*id);
                            auto outcome = interpret(response);
                            if (const json* answer = std::get_if<json>(&outcome)) {
                                if (onSuccess) onSuccess(*answer);
                                return;
                            }
                            const CloudFailure& failure = std::get<CloudFailure>(outcome);
                            // The failure record the callers print says little ("check your
                            // network"): the cause goes to standard error, once per failed call.
                            engine::log(engine::LogLevel::warning, "the cloud request ", path,
                                        " failed: ", causeOf(response, failure));
                            if (onFailure) onFailure(failure);
                        });
    outstanding_.insert(*id);
}

std::variant<json, CloudFailure> CloudClient::interpret(const engine::HttpResponse& answer) {
    // No HTTP answer came at all, so the failure has no status and keeps "null" for its codes.
    if (!answer.ok) return CloudFailure{CloudFailure::kNetworkMessage};
    const std::string status = std::to_string(answer.status);
    const json body = engine::parseJsonOrDiscarded(answer.body);
    if (answer.status >= 200 && answer.status < 300) {
        if (isBlank(answer.body) || (body.is_object() && body.empty())) {
            // A blank body or "{}" becomes an answer with result "Error", so callers that test
            // `result` need no separate case for it.
            return json{{"state", "all"}, {"result", "Error"}, {"reason", "no message"}};
        }
        if (body.is_object() && body.contains("state")) return body;
        return CloudFailure{"Bad Response", "null", status, "the answer has no state"};
    }
    CloudFailure failure;
    // 404 gives "Bad Request" and 503 "Server Error", unless the body brings a text message of its
    // own. The cloud controller compares this text to decide on a retry, so changing it changes
    // what is sent again.
    failure.message = answer.status < 500 ? CloudFailure::kRejectedMessage : "Server Error";
    failure.httpErrorCode = status;
    if (body.is_object()) {
        if (auto it = body.find("message"); it != body.end() && it->is_string()) {
            failure.message = member(body, "message");
        }
        failure.appErrorCode = member(body, "code");
        failure.details = member(body, "details");
    }
    return failure;
}

}  // namespace online
