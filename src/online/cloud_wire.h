// The signed exchange between the game's cloud client and tumblet-server, and the one home of
// its rules: the request kinds, the members and their types, the signature. Every request is one
// HTTP POST whose headers carry the application key, a time stamp in seconds since the Unix
// epoch and an HMAC-SHA256, under the secret key, of the method, the path, the time stamp and the
// body, one per line. The server refuses a wrong signature and a stamp that is too far off.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/crypto.h"

namespace online::cloud_wire {

// The built-in account: fine for a server on this machine, never for one on a network.
inline constexpr const char* kDefaultAppKey =
    "_d7242a53e4e588a81860dea52ba57262e0d2be0f7e0ee2e37e0c507a98e0c5e4";
inline constexpr const char* kDefaultSecretKey =
    "6c43a5e3d17eacfcca9188d71573cb29a241e65e76dffced67ec4845addbf802";
// The cipher key of the payloads: 16 characters, the cipher's key length.
inline constexpr const char* kDefaultCloudKey = "T4nG8vJ1sE6hYc3Z";
inline constexpr size_t kCloudKeyLength = 16;

inline constexpr const char* kKeyHeader = "X-Tumblet-Key";
inline constexpr const char* kTimeHeader = "X-Tumblet-Time";
inline constexpr const char* kSignatureHeader = "X-Tumblet-Signature";

// How far a request's stamp may lie from the server's clock.
inline constexpr int64_t kMaxClockSkewSeconds = 300;
// Requests and answers are small: a backup is a few dozen numbers.
inline constexpr size_t kMaxRequestBytes = 64 * 1024;
inline constexpr size_t kMaxAnswerBytes = 1024 * 1024;

// The kinds of request of the server code, named by the member "state" (the anonymous device
// report has none).
inline constexpr const char* kUpdateDevice = "updatedevice";
inline constexpr const char* kSaveScore = "savescore";
inline constexpr const char* kPostScore = "postscoretofb";
inline constexpr const char* kFacebookScores = "getfacebookscore";
inline constexpr const char* kWorldScores = "getworldscore";
inline constexpr const char* kSaveData = "savedata";
inline constexpr const char* kRestoreData = "restoredata";
inline constexpr const char* kInviteFriends = "invitefriends";
inline constexpr const char* kRequestKinds[] = {kUpdateDevice,   kSaveScore,    kPostScore,
                                                kFacebookScores, kWorldScores,  kSaveData,
                                                kRestoreData,    kInviteFriends};

// The upgrade levels as the requests and answers name them.
inline constexpr const char* kUpgradeFields[] = {"bounce", "energy", "gravity",    "point",
                                                 "power",  "spore",  "powerUpLeft"};

// Every member a request of the game may carry, with its type. A member of another type is no
// request of the game.
enum class MemberType { text, number, boolean };
struct MemberRule {
    std::string_view name;
    MemberType type;
};
inline constexpr MemberRule kRequestMembers[] = {
    {"state", MemberType::text},        {"deviceID", MemberType::text},
    {"version", MemberType::number},    {"id", MemberType::text},
    {"userId", MemberType::text},       {"token", MemberType::text},
    {"name", MemberType::text},         {"email", MemberType::text},
    {"random", MemberType::number},     {"bounce", MemberType::number},
    {"energy", MemberType::number},     {"gravity", MemberType::number},
    {"point", MemberType::number},      {"power", MemberType::number},
    {"spore", MemberType::number},      {"powerUpLeft", MemberType::number},
    {"highScoreX", MemberType::number}, {"highScoreY", MemberType::number},
    {"sound", MemberType::boolean},     {"tutorial", MemberType::boolean},
    {"device", MemberType::text},       {"os", MemberType::text},
    {"score", MemberType::number},      {"msg", MemberType::text},
    {"bonus", MemberType::number},      {"sync", MemberType::boolean},
    {"dataJson", MemberType::text},     {"totalData", MemberType::number}};

// The rule of a member; nothing for one the game never sends.
inline const MemberRule* memberRule(std::string_view name) {
    for (const MemberRule& rule : kRequestMembers) {
        if (rule.name == name) return &rule;
    }
    return nullptr;
}

// Paths under the base address.
inline std::string codePath(std::string_view codeName) {
    return "/code/" + std::string(codeName);
}
inline constexpr const char* kLinkPath = "/social/link";
inline constexpr const char* kProfilesPath = "/social/profiles";

inline std::string signature(std::string_view secretKey, std::string_view method,
                             std::string_view path, std::string_view stamp, std::string_view body) {
    std::string text;
    text.reserve(method.size() + path.size() + stamp.size() + body.size() + 3);
    text.append(method).append("\n").append(path).append("\n").append(stamp).append("\n");
    text.append(body);
    return engine::crypto::hmacSha256Hex(secretKey, text);
}

inline bool isLowerHex(std::string_view text) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return !text.empty();
}
// "_" and 64 lower-case hexadecimal digits.
inline bool isAppKey(std::string_view key) {
    return key.size() == 65 && key[0] == '_' && isLowerHex(key.substr(1));
}
// 64 lower-case hexadecimal digits.
inline bool isSecretKey(std::string_view key) {
    return key.size() == 64 && isLowerHex(key);
}

// "localhost", "[::1]" or an IPv4 address 127.x.y.z.
inline bool isLoopbackHost(std::string_view host) {
    if (host == "localhost" || host == "[::1]") return true;
    if (!host.starts_with("127.")) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') {
            ++dots;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return dots == 3;
}

// Nothing when the base address ("https://host[:port][/path]") can be used; otherwise why not.
// Plain http is accepted for this machine only.
inline std::optional<std::string> baseAddressProblem(std::string_view address) {
    const bool secure = address.starts_with("https://");
    if (!secure && !address.starts_with("http://")) return "it is not an http or https address";
    const std::string_view rest = address.substr(secure ? 8 : 7);
    if (rest.find_first_of("?# \t\r\n") != std::string_view::npos) {
        return "it has a query, a fragment or a blank";
    }
    const std::string_view authority = rest.substr(0, rest.find('/'));
    if (authority.find('@') != std::string_view::npos) return "it names a user";
    std::string_view host = authority;
    if (host.starts_with("[")) {
        const size_t close = host.find(']');
        host = close == std::string_view::npos ? std::string_view() : host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (host.empty()) return "it has no host";
    if (!secure && !isLoopbackHost(host)) return "plain http is for this machine only";
    return std::nullopt;
}

}  // namespace online::cloud_wire
