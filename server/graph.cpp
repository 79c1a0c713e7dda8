/*
 * Talks to the Graph over HTTP with cpp-httplib. makeGraphClient() checks the base address and
 * splits it into origin and path prefix; the client it returns builds each request from those
 * stored strings, which do not change afterwards, so calls from several threads share no
 * connection. What goes wrong with a request comes back as a plain value: an unavailable or
 * refused check, an empty list, or false.
 */
#include "graph.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "engine/json.h"
#include "online/cloud_wire.h"

namespace server {

namespace {

using nlohmann::json;

class GraphClient : public Graph {
  public:
    GraphClient(std::string origin, std::string prefix, std::string caFile)
        : origin_(std::move(origin)), prefix_(std::move(prefix)), caFile_(std::move(caFile)) {}

    Identity me(const std::string& token) override {
        auto result = client().Get(
            prefix_ + "/me", {{"fields", "id,name"}, {"access_token", token}}, httplib::Headers{});
        // No answer, or a 5xx, says nothing about the token, so the default Identity goes back,
        // whose check is unavailable. Any other answer that is not a 200 with an id refuses the
        // token.
        if (!result || result->status >= 500) return {};
        const json body = engine::parseJsonOrDiscarded(result->body);
        const bool ok = result->status == 200 && body.is_object() && body.contains("id");
        if (!ok) return {Check::refused};
        const json& id = body["id"];
        // dump() would put quotes around a string id, so it serves just for the other types: a
        // numeric 123 becomes the text 123.
        Identity identity{Check::confirmed, id.is_string() ? id.get<std::string>() : id.dump()};
        if (body.contains("name") && body["name"].is_string()) identity.name = body["name"];
        return identity;
    }

    std::vector<std::string> friends(const std::string& token) override {
        auto result = client().Get(prefix_ + "/me/friends",
                                   {{"fields", "id"}, {"limit", "500"}, {"access_token", token}},
                                   httplib::Headers{});
        std::vector<std::string> ids;
        if (!result || result->status != 200) return ids;
        const json body = engine::parseJsonOrDiscarded(result->body);
        // An answer of another shape counts as no friends, and entries without a text id are
        // passed over.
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
    // One client per call: the server's threads ask the Graph at the same time. A Graph that
    // is slow to answer is taken for unavailable soon, so that its requests do not pile up.
    httplib::Client client() const {
        httplib::Client c(origin_);
        c.set_connection_timeout(2);
        c.set_read_timeout(3);
        c.set_write_timeout(3);
        c.enable_server_certificate_verification(true);
        if (!caFile_.empty()) c.set_ca_cert_path(caFile_);
        return c;
    }

    std::string origin_, prefix_, caFile_;
};

}  // namespace

std::unique_ptr<Graph> makeGraphClient(const std::string& base, const std::string& caFile,
                                       std::string& error) {
    if (auto problem = online::cloud_wire::baseAddressProblem(base)) {
        error = *problem;
        return nullptr;
    }
    std::string address = base;
    while (address.ends_with('/')) address.pop_back();
    // The + 3 steps over "://", so that its slashes are not taken for the start of the path. A
    // base ending in host/v1/ gives an origin up to the host and the prefix /v1; without a path,
    // slash is npos and the origin is the whole address.
    const size_t slash = address.find('/', address.find("://") + 3);
    const std::string origin = address.substr(0, slash);
    const std::string prefix = slash == std::string::npos ? "" : address.substr(slash);
    return std::make_unique<GraphClient>(origin, prefix, caFile);
}

}  // namespace server
