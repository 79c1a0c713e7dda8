/*
 * Turns the JSON text of the settings into a ServerSettings, judges whether those values can be
 * used together, and checks the signature on a request against them. Parsing looks at one key at a
 * time, for its name, type and range; rules that span several fields wait for settingsProblem, so
 * a parsed result must pass that too before the server starts. authenticate then relies on the two
 * keys whose form was checked there. Nothing here keeps state between calls: faults come back as
 * text, through `error` or as the returned value.
 */
#include "settings.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <charconv>

#include "engine/json.h"
#include "online/cloud_wire.h"

namespace server {

namespace {

using nlohmann::json;
namespace wire = online::cloud_wire;

// CRYPTO_memcmp takes the same time wherever the texts differ, so a reply's timing does not tell
// how much of a guess was right. It reads the same count from both sides, hence the size test
// first.
bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

bool ServerSettings::usesBuiltInKeys() const {
    // One key left at its default is enough, since that value is the same in every build.
    return appKey == wire::kDefaultAppKey || secretKey == wire::kDefaultSecretKey ||
           cloudKey == wire::kDefaultCloudKey;
}

std::optional<ServerSettings> parseServerSettings(std::string_view text, std::string& error) {
    const json root = engine::parseJsonOrDiscarded(text);
    if (!root.is_object()) {
        error = "the settings are not a JSON object";
        return std::nullopt;
    }
    // The defaults go in before the loop, so an empty object "{}" parses and yields the built-in
    // keys, which settingsProblem then confines to loopback.
    ServerSettings s;
    s.appKey = wire::kDefaultAppKey;
    s.secretKey = wire::kDefaultSecretKey;
    s.cloudKey = wire::kDefaultCloudKey;
    struct TextKey {
        const char* name;
        std::string ServerSettings::*field;
    };
    struct NumberKey {
        const char* name;
        int ServerSettings::*field;
        // Both ends are allowed.
        int low, high;
    };
    // A plain text or number setting needs just a row here: the loop finds it by name and writes
    // through the member pointer.
    static const TextKey kTexts[] = {
        {"listen", &ServerSettings::listen},          {"certFile", &ServerSettings::certFile},
        {"keyFile", &ServerSettings::keyFile},        {"database", &ServerSettings::database},
        {"appKey", &ServerSettings::appKey},          {"secretKey", &ServerSettings::secretKey},
        {"cloudKey", &ServerSettings::cloudKey},      {"graphBase", &ServerSettings::graphBase},
        {"graphCaFile", &ServerSettings::graphCaFile}};
    static const NumberKey kNumbers[] = {
        {"port", &ServerSettings::port, 0, 65535},
        {"minClientVersion", &ServerSettings::minClientVersion, 0, 1'000'000},
        {"workers", &ServerSettings::workers, 1, 256},
        {"graphWorkers", &ServerSettings::graphWorkers, 1, 256},
        {"connectionsPerAddress", &ServerSettings::connectionsPerAddress, 1, 100'000}};
    // Every key is read or refused: a misspelt one ("databse") must not leave its default in
    // use unnoticed.
    for (const auto& [key, value] : root.items()) {
        auto fail = [&](const std::string& why) {
            error = key + " " + why;
            return std::nullopt;
        };
        const auto text = std::find_if(std::begin(kTexts), std::end(kTexts),
                                       [&](const TextKey& k) { return key == k.name; });
        if (text != std::end(kTexts)) {
            if (!value.is_string()) return fail("is not a text");
            s.*(text->field) = value.get<std::string>();
            continue;
        }
        const auto number = std::find_if(std::begin(kNumbers), std::end(kNumbers),
                                         [&](const NumberKey& k) { return key == k.name; });
        if (number != std::end(kNumbers)) {
            // The range is tested on the JSON value, before get<int>() could cut a large number
            // down to fit. A port of 65535 passes; 65536 and 80.0 are refused, the latter because
            // it is stored as a float.
            if (!value.is_number_integer() || value < number->low || value > number->high) {
                return fail("is not a whole number from " + std::to_string(number->low) + " to " +
                            std::to_string(number->high));
            }
            s.*(number->field) = value.get<int>();
            continue;
        }
        if (key == "storeLinks") {
            if (!value.is_object()) return fail("is not an object");
            for (const auto& [platform, link] : value.items()) {
                if (platform != "apple" && platform != "google") {
                    return fail("has an unknown key \"" + platform + "\"");
                }
                if (!link.is_string()) return fail("has a " + platform + " that is not a text");
                s.storeLinks[platform] = link;
            }
            continue;
        }
        error = "unknown key \"" + key + "\"";
        return std::nullopt;
    }
    return s;
}

// Returns the first fault found, or nothing when the settings can be used.
std::optional<std::string> settingsProblem(const ServerSettings& s) {
    if (!wire::isAppKey(s.appKey)) return "appKey is not \"_\" and 64 lower-case hex digits";
    if (!wire::isSecretKey(s.secretKey)) return "secretKey is not 64 lower-case hex digits";
    if (s.cloudKey.size() != wire::kCloudKeyLength) {
        return "cloudKey is not " + std::to_string(wire::kCloudKeyLength) + " characters";
    }
    // Both empty means plain HTTP, both set means HTTPS; past this line certFile alone tells
    // which.
    if (s.certFile.empty() != s.keyFile.empty()) return "certFile and keyFile go together";
    const bool loopback = wire::isLoopbackHost(s.listen) || s.listen == "::1";
    if (s.certFile.empty() && !loopback) return "plain HTTP is served on loopback only";
    // This holds with a certificate too: TLS does not make up for keys that others also have.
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
    // The cheap checks come first, and the signature is computed only for a known key and a fresh
    // stamp.
    if (key.empty() || stamp.empty() || signature.empty()) return "unsigned request";
    if (!sameText(key, settings.appKey)) return "unknown application key";
    int64_t at = 0;
    const auto [end, ec] = std::from_chars(stamp.data(), stamp.data() + stamp.size(), at);
    // The whole stamp must be a number: "12x" stops early at the x, and one too large for int64_t
    // sets ec.
    if (ec != std::errc() || end != stamp.data() + stamp.size()) return "bad time stamp";
    // The skew is applied to `now`, not to the difference, so an extreme stamp cannot overflow. A
    // stamp exactly at either limit still passes.
    if (at < now - wire::kMaxClockSkewSeconds || at > now + wire::kMaxClockSkewSeconds) {
        return "stale time stamp";
    }
    // The stamp is signed as the text received, not as the parsed number: "012" and "12" are the
    // same time but need different signatures.
    const std::string expected = wire::signature(settings.secretKey, method, path, stamp, body);
    if (!sameText(expected, signature)) return "bad signature";
    return std::nullopt;
}

}  // namespace server
