#include "graph.h"

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/crypto.h"
#include "engine/json.h"
#include "online/cloud_wire.h"

namespace server {

namespace {

using nlohmann::json;

// How long a token's check is kept, and for how many tokens at most.
constexpr auto kCheckKept = std::chrono::seconds(60);
constexpr size_t kMostChecksKept = 10'000;

std::string idText(const json& id) {
    return id.is_string() ? id.get<std::string>() : id.is_number_integer() ? id.dump() : "";
}

class GraphClient : public Graph {
  public:
    GraphClient(std::string origin, std::string prefix, GraphSettings settings)
        : origin_(std::move(origin)), prefix_(std::move(prefix)), settings_(std::move(settings)) {}

    Identity me(const std::string& token) override {
        // Kept by the token's digest: the tokens themselves stay only as long as a request.
        const std::string key = engine::crypto::sha256(token);
        const auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(mutex_);
            auto it = checks_.find(key);
            if (it != checks_.end() && it->second.until > now) return it->second.identity;
        }
        Identity identity = check(token);
        if (identity.check == Check::unavailable) return identity;
        std::lock_guard lock(mutex_);
        if (checks_.size() >= kMostChecksKept)
            std::erase_if(checks_, [&](const auto& entry) { return entry.second.until <= now; });
        if (checks_.size() >= kMostChecksKept) checks_.clear();
        checks_[key] = {identity, now + kCheckKept};
        return identity;
    }

    std::vector<std::string> friends(const std::string& token) override {
        auto result = client().Get(prefix_ + "/me/friends",
                                   {{"fields", "id"}, {"limit", "500"}, {"access_token", token}},
                                   httplib::Headers{});
        std::vector<std::string> ids;
        if (!result || result->status != 200) return ids;
        const json body = engine::parseJsonOrDiscarded(result->body);
        if (!body.is_object() || !body.contains("data") || !body["data"].is_array()) return ids;
        for (const json& item : body["data"]) {
            if (item.is_object() && item.contains("id") && item["id"].is_string()) {
                ids.push_back(item["id"]);
            }
        }
        return ids;
    }

    bool postToFeed(const std::string& token, const std::string& message) override {
        auto result = client().Post(prefix_ + "/me/feed",
                                    httplib::Params{{"message", message}, {"access_token", token}});
        if (!result || result->status != 200) return false;
        const json body = engine::parseJsonOrDiscarded(result->body);
        return body.is_object() && body.contains("id");
    }

    std::string pictureOf(const std::string& id) const override {
        return origin_ + prefix_ + "/" + id + "/picture?type=square";
    }

  private:
    struct Kept {
        Identity identity;
        std::chrono::steady_clock::time_point until;
    };

    // Asks the Graph whether the token is a valid one of this game's application, then whose it
    // is.
    Identity check(const std::string& token) {
        auto debug = client().Get(prefix_ + "/debug_token",
                                  {{"input_token", token}, {"access_token", settings_.appToken}},
                                  httplib::Headers{});
        if (!debug || debug->status >= 500) return {};
        const json about = engine::parseJsonOrDiscarded(debug->body);
        const json* data = about.is_object() && about.contains("data") && about["data"].is_object()
                               ? &about["data"]
                               : nullptr;
        const bool valid = data && data->contains("is_valid") && (*data)["is_valid"].is_boolean() &&
                           (*data)["is_valid"].get<bool>();
        const bool ours = debug->status == 200 && valid && data->contains("app_id") &&
                          idText((*data)["app_id"]) == settings_.appId;
        if (!ours) return {Check::refused};

        auto result = client().Get(
            prefix_ + "/me", {{"fields", "id,name"}, {"access_token", token}}, httplib::Headers{});
        if (!result || result->status >= 500) return {};
        const json body = engine::parseJsonOrDiscarded(result->body);
        const bool ok = result->status == 200 && body.is_object() && body.contains("id") &&
                        !idText(body["id"]).empty();
        if (!ok) return {Check::refused};
        // A token of this application for one user must not speak for another.
        const std::string owner = data->contains("user_id") ? idText((*data)["user_id"]) : "";
        if (!owner.empty() && owner != idText(body["id"])) return {Check::refused};
        Identity identity{Check::confirmed, idText(body["id"])};
        if (body.contains("name") && body["name"].is_string()) identity.name = body["name"];
        return identity;
    }

    // One client per call: the server's threads ask the Graph at the same time. A Graph that
    // is slow to answer is taken for unavailable soon, so that its requests do not pile up.
    httplib::Client client() const {
        httplib::Client c(origin_);
        c.set_connection_timeout(2);
        c.set_read_timeout(3);
        c.set_write_timeout(3);
        c.enable_server_certificate_verification(true);
        if (!settings_.caFile.empty()) c.set_ca_cert_path(settings_.caFile);
        return c;
    }

    std::string origin_, prefix_;
    GraphSettings settings_;
    std::mutex mutex_;
    std::unordered_map<std::string, Kept> checks_;
};

}  // namespace

std::unique_ptr<Graph> makeGraphClient(GraphSettings settings, std::string& error) {
    if (auto problem = online::cloud_wire::baseAddressProblem(settings.base)) {
        error = *problem;
        return nullptr;
    }
    std::string address = settings.base;
    while (address.ends_with('/')) address.pop_back();
    const size_t slash = address.find('/', address.find("://") + 3);
    const std::string origin = address.substr(0, slash);
    const std::string prefix = slash == std::string::npos ? "" : address.substr(slash);
    return std::make_unique<GraphClient>(origin, prefix, std::move(settings));
}

}  // namespace server
