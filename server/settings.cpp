/*
 * Turns the server's JSON configuration into a ServerSettings value, judges whether the server may
 * start with it, and checks the signature of incoming requests against its keys. The steps are
 * meant in that order: parseServerSettings checks types and number ranges, settingsProblem checks
 * how the values fit together, and authenticate relies on the appKey and secretKey that came
 * through. Nothing is kept between calls, and each refusal is returned as a short text.
 */
#include "settings.h"

#include <openssl/crypto.h>

#include <charconv>

#include "engine/json.h"
#include "online/cloud_wire.h"
#include "shell/settings.h"

namespace server {

namespace {

using nlohmann::json;
namespace wire = online::cloud_wire;

// CRYPTO_memcmp takes the same time wherever the texts differ, so a caller cannot find a key or
// signature byte by byte from the delay. It needs equal lengths, hence the size test first.
bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// One default key is enough: replacing two of the three still counts as built-in and keeps the
// loopback rule of settingsProblem in force.
bool ServerSettings::usesBuiltInKeys() const {
    return appKey == wire::kDefaultAppKey || secretKey == wire::kDefaultSecretKey ||
           cloudKey == shell::GameSettings::kDefaultCloudKey;
}

std::optional<ServerSettings> parseServerSettings(std::string_view text, std::string& error) {
    const json root = engine::parseJsonOrDiscarded(text);
    if (!root.is_object()) {
        error = "the settings are not a JSON object";
        return std::nullopt;
    }
    // Defaults go in before reading, because the readers below leave a field as it is when its key
    // is absent.
    ServerSettings s;
    s.appKey = wire::kDefaultAppKey;
    s.secretKey = wire::kDefaultSecretKey;
    s.cloudKey = shell::GameSettings::kDefaultCloudKey;
    auto readText = [&](const char* key, std::string& out) {
        auto it = root.find(key);
        if (it == root.end()) return true;
        // The comma operator stores the message and then gives false.
        if (!it->is_string()) return error = std::string(key) + " is not a text", false;
        out = it->get<std::string>();
        return true;
    };
    auto readInt = [&](const char* key, int& out, int low, int high) {
        auto it = root.find(key);
        if (it == root.end()) return true;
        // The range is tested on the JSON value before it becomes an int, so a huge number is
        // refused rather than wrapped. For port, 70000 fails the range and 8443.0 fails as a
        // non-integer.
        if (!it->is_number_integer() || *it < low || *it > high) {
            return error = std::string(key) + " is not a whole number from " + std::to_string(low) +
                           " to " + std::to_string(high),
                   false;
        }
        out = it->get<int>();
        return true;
    };
    // The chain stops at the first bad key, so the error names that one.
    if (!readText("listen", s.listen) || !readInt("port", s.port, 0, 65535) ||
        !readText("certFile", s.certFile) || !readText("keyFile", s.keyFile) ||
        !readText("database", s.database) || !readText("appKey", s.appKey) ||
        !readText("secretKey", s.secretKey) || !readText("cloudKey", s.cloudKey) ||
        !readInt("minClientVersion", s.minClientVersion, 0, 1'000'000) ||
        !readText("graphBase", s.graphBase) || !readText("graphCaFile", s.graphCaFile)) {
        return std::nullopt;
    }
    if (auto it = root.find("storeLinks"); it != root.end()) {
        if (!it->is_object()) {
            error = "storeLinks is not an object";
            return std::nullopt;
        }
        for (const char* platform : {"apple", "google"}) {
            if (it->contains(platform) && (*it)[platform].is_string()) {
                s.storeLinks[platform] = (*it)[platform];
            }
        }
    }
    return s;
}

std::optional<std::string> settingsProblem(const ServerSettings& s) {
    if (!wire::isAppKey(s.appKey)) return "appKey is not \"_\" and 64 lower-case hex digits";
    if (!wire::isSecretKey(s.secretKey)) return "secretKey is not 64 lower-case hex digits";
    if (s.cloudKey.empty()) return "cloudKey is empty";
    // Passes when both are empty or both are set; after this, an empty certFile alone stands for
    // plain HTTP.
    if (s.certFile.empty() != s.keyFile.empty()) return "certFile and keyFile go together";
    const bool loopback = wire::isLoopbackHost(s.listen) || s.listen == "::1";
    if (s.certFile.empty() && !loopback) return "plain HTTP is served on loopback only";
    if (s.usesBuiltInKeys() && !loopback) {
        return "the built-in keys serve this machine only: set appKey, secretKey and cloudKey "
               "to listen on " +
               s.listen;
    }
    if (!s.graphBase.empty()) {
        if (auto problem = wire::baseAddressProblem(s.graphBase)) return "graphBase: " + *problem;
    }
    return std::nullopt;
}

std::optional<std::string> authenticate(const ServerSettings& settings, std::string_view method,
                                        std::string_view path, std::string_view key,
                                        std::string_view stamp, std::string_view signature,
                                        std::string_view body, int64_t now) {
    if (key.empty() || stamp.empty() || signature.empty()) return "unsigned request";
    if (!sameText(key, settings.appKey)) return "unknown application key";
    int64_t at = 0;
    // The whole stamp must be digits with at most a leading minus: "12x" stops early at the x and
    // is refused.
    const auto [end, ec] = std::from_chars(stamp.data(), stamp.data() + stamp.size(), at);
    if (ec != std::errc() || end != stamp.data() + stamp.size()) return "bad time stamp";
    // Both ends of the window are accepted: with a skew of 60 and now at 1000, stamps 940 to 1060
    // would pass.
    if (at < now - wire::kMaxClockSkewSeconds || at > now + wire::kMaxClockSkewSeconds) {
        return "stale time stamp";
    }
    // The stamp is signed along with method, path and body, so changing it to fit the window
    // breaks the signature.
    const std::string expected = wire::signature(settings.secretKey, method, path, stamp, body);
    if (!sameText(expected, signature)) return "bad signature";
    return std::nullopt;
}

}  // namespace server
