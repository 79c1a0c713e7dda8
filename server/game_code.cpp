/*
 * Answers the game's requests: opens the sealed envelope, checks its members, finds out who asks,
 * does the store work and seals the reply. run() handles the enveloped requests and passes those
 * with a state to answer(), which makes its Graph calls first and then does its store work in one
 * read or one transaction. link() and profiles() take plain JSON instead and identify the caller
 * by a Graph token. Players are keyed "fb:" plus the Graph id or "device:" plus the device id, and
 * every store call about a player relies on that key. Refusals carry an HTTP error status, while
 * errors meant for the game travel as status 200 with the result "Error".
 */
#include "game_code.h"

#include <cmath>
#include <optional>
#include <set>

#include "engine/crypto.h"
#include "engine/json.h"
#include "http_server.h"
#include "online/cloud_wire.h"

namespace server {

namespace {

using nlohmann::json;
namespace wire = online::cloud_wire;
constexpr size_t kLongestText = 4096;
constexpr double kLargestNumber = 1e12;
constexpr size_t kMostFriends = 500;
constexpr int64_t kSecondsADay = 24 * 60 * 60;

// A text over 4096 bytes is dropped, not cut, so callers that fall back to "" treat it like a
// missing one.
std::optional<std::string> text(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    const std::string& value = it->get_ref<const std::string&>();
    if (value.size() > kLongestText) return std::nullopt;
    return value;
}

// Zero passes; negative, infinite and NaN values do not. The upper bound of 1e12 also keeps later
// rounding to an integer well within range.
std::optional<double> count(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    const double value = it->get<double>();
    if (!std::isfinite(value) || value < 0 || value > kLargestNumber) return std::nullopt;
    return value;
}

const char* typeName(wire::MemberType type) {
    switch (type) {
        case wire::MemberType::text:
            return "text";
        case wire::MemberType::number:
            return "number";
        case wire::MemberType::boolean:
            return "true or false";
    }
    return "?";
}

// Why the request is none of the game's: a member of the wrong type. Nothing when every member
// the game sends has its type.
std::optional<std::string> wrongMember(const json& request) {
    for (const auto& [name, value] : request.items()) {
        const wire::MemberRule* rule = wire::memberRule(name);
        // Members without a rule are let through, so a request may carry extra ones.
        if (!rule) continue;
        const bool fits = rule->type == wire::MemberType::text     ? value.is_string()
                          : rule->type == wire::MemberType::number ? value.is_number()
                                                                   : value.is_boolean();
        if (!fits) return "the member " + name + " is not a " + typeName(rule->type);
    }
    return std::nullopt;
}

// Missing, or anything but a true boolean, counts as false; the number 1 does too.
bool flag(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// The ids of an invitation's data: its "to" list, or its "to[N]" members.
std::vector<std::string> invitedIds(const json& data) {
    // The set drops duplicates across both forms. Since an integer is stored as its digits, 12 and
    // "12" are one id.
    std::set<std::string> ids;
    auto add = [&ids](const json& v) {
        if (v.is_string() && !v.get_ref<const std::string&>().empty() &&
            v.get_ref<const std::string&>().size() <= 64) {
            ids.insert(v.get<std::string>());
        } else if (v.is_number_integer()) {
            ids.insert(v.dump());
        }
    };
    if (data.is_object()) {
        for (const auto& [key, value] : data.items()) {
            if (key == "to" && value.is_array()) {
                for (const json& v : value) add(v);
            } else if (key.starts_with("to[")) {
                add(value);
            }
        }
    }
    std::vector<std::string> out(ids.begin(), ids.end());
    // The set is sorted as text, so the cap keeps the first 500 in that order, not in the order
    // sent.
    if (out.size() > kMostFriends) out.resize(kMostFriends);
    return out;
}

}  // namespace

GameCode::GameCode(Store& store, Graph* graph, GameCodeSettings settings,
                   std::function<int64_t()> now)
    : store_(store), graph_(graph), settings_(std::move(settings)), now_(std::move(now)) {}

// The body is made from the status alone; the reason is kept in a separate field of the outcome
// and is not put into that body.
Outcome GameCode::rejected(int status, std::string why, std::string kind) {
    return {status, refusalBody(status), std::move(kind), std::move(why)};
}

Outcome GameCode::storeFailed(const std::string& kind, const std::string& cause) const {
    return rejected(500, "the store failed: " + (cause.empty() ? "no cause given" : cause), kind);
}

// The status stays 200 and the reason stands in the body, where the game can read it.
Outcome GameCode::error(const std::string& state, const std::string& reason) const {
    return {200, {{"state", state}, {"result", "Error"}, {"reason", reason}}, state, reason};
}

// The device id is appended before sealing, so a payload of "true" for device "abc" is encrypted
// as "true|abc" and then sent as Base64.
Outcome GameCode::success(const std::string& state, const std::string& payload,
                          const std::string& deviceID) const {
    auto sealed = engine::crypto::aes128CbcEncrypt(settings_.cloudKey, payload + "|" + deviceID);
    if (!sealed) return rejected(500, "the answer could not be sealed", state);
    return {200,
            {{"state", state},
             {"result", "Success"},
             {"reason", engine::crypto::base64Encode(*sealed)}},
            state,
            ""};
}

// Undoes the layers in order: JSON envelope, Base64, AES, JSON request. A failure at any layer
// leaves a null or discarded value, which the final object check turns into nothing.
std::optional<json> GameCode::open(std::string_view body) const {
    const json envelope = engine::parseJsonOrDiscarded(body);
    if (!envelope.is_object() || !envelope.contains("data") || !envelope["data"].is_string()) {
        return std::nullopt;
    }
    const auto cipher = engine::crypto::base64Decode(envelope["data"].get<std::string>());
    const auto plain =
        cipher ? engine::crypto::aes128CbcDecrypt(settings_.cloudKey, *cipher) : std::nullopt;
    json request = plain ? engine::parseJsonOrDiscarded(*plain) : json();
    if (!request.is_object()) return std::nullopt;
    return request;
}

// The device report names its device in "device", requests with a state in "deviceID". The result
// is "" when the body does not open or names no usable device.
std::string GameCode::deviceOf(std::string_view body) const {
    const auto request = open(body);
    if (!request) return {};
    return text(*request, request->contains("state") ? "deviceID" : "device").value_or("");
}

// Decodes the name as UTF-8 one character at a time and keeps the printable ones, up to
// kLongestName characters rather than bytes. Malformed bytes are dropped and the rest of the name
// survives.
std::string GameCode::printableName(std::string_view name) {
    std::string out;
    size_t characters = 0;
    for (size_t i = 0; i < name.size() && characters < kLongestName;) {
        const auto lead = static_cast<unsigned char>(name[i]);
        const size_t length = lead < 0x80         ? 1
                              : (lead >> 5) == 6  ? 2
                              : (lead >> 4) == 14 ? 3
                              : (lead >> 3) == 30 ? 4
                                                  : 0;
        // Checked before the following bytes are read, so a sequence cut off at the end of the
        // name is not read past it.
        bool whole = length > 0 && i + length <= name.size();
        // The mask strips the length marker from the first byte. For C3 A9 the length is 2, the
        // mask 1F leaves 3, and the second byte adds 29: (3 << 6) | 29 = E9, all in hexadecimal.
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(name[i + k]);
            whole = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Shortest forms only, no surrogates, nothing past the last code point.
        static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by length. C0 80 decodes to 0, which is below the 0x80 that two
        // bytes must reach, so it is refused.
        whole = whole && code >= kLeast[length] && code <= 0x10FFFF &&
                !(code >= 0xD800 && code <= 0xDFFF);
        // The control characters of both ranges are no part of a name.
        const bool printable = whole && code >= 0x20 && !(code >= 0x7F && code <= 0x9F);
        if (printable) {
            out.append(name.substr(i, length));
            ++characters;
        }
        // A whole but unprintable character is skipped entirely; after a malformed byte only that
        // byte is, so a valid character right behind it is still found.
        i += whole ? length : 1;
    }
    return out;
}

// Three results: nothing when the store failed, false when the secret is malformed or differs,
// true when it matches. A player with no bound secret gets this one bound. The lookup and the
// binding belong in one transaction, which answer() provides.
std::optional<bool> GameCode::holdsSecret(const std::string& player, const json& request) {
    const std::string secret = text(request, "deviceSecret").value_or("");
    if (!wire::isDeviceSecret(secret)) return false;
    // Only a digest is kept: the database alone opens no backup.
    const std::string digest = engine::crypto::sha256Hex(secret);
    const auto bound = store_.boundSecret(player);
    if (!bound) return std::nullopt;
    if (bound->empty()) {
        if (!store_.bindSecret(player, digest)) return std::nullopt;
        return true;
    }
    return *bound == digest;
}

// Tells from the body alone whether it is a request with a state and a token, without calling the
// Graph itself. It has to follow the conditions under which answer() calls the Graph.
bool GameCode::asksGraph(std::string_view body) const {
    if (!graph_) return false;
    const auto request = open(body);
    return request && request->contains("state") && !text(*request, "token").value_or("").empty();
}

// The types of all members are checked before any is read, so a wrong type is refused by name and
// not mistaken for a missing member.
Outcome GameCode::run(std::string_view body) {
    const auto opened = open(body);
    if (!opened) return rejected(400, "the envelope does not open");
    const json& request = *opened;
    if (auto wrong = wrongMember(request)) return rejected(400, *wrong);

    if (!request.contains("state")) {
        // The anonymous device report.
        const auto device = text(request, "device");
        if (!device || device->empty()) return rejected(400, "no device", "anon");
        const std::string os = text(request, "os").value_or("");
        std::string cause;
        if (!store_.transaction([&] { return store_.recordDevice(*device, os, "", now_()); },
                                &cause)) {
            return storeFailed("anon", cause);
        }
        return success("anon", "true", *device);
    }
    const auto state = text(request, "state");
    if (!state) return rejected(400, "the state is too long");
    return answer(request, *state);
}

Outcome GameCode::answer(const json& request, const std::string& state) {
    static const std::set<std::string> kKinds(std::begin(wire::kRequestKinds),
                                              std::end(wire::kRequestKinds));
    // The last branch of the work below handles whatever no earlier branch took, so an unlisted
    // state must not get past this line.
    if (!kKinds.contains(state)) return rejected(400, "an unknown state");
    const auto deviceID = text(request, "deviceID");
    if (!deviceID || deviceID->empty()) return rejected(400, "no deviceID", state);

    // A minimum of 0 turns the check off. A missing version counts as too old, and the check comes
    // before any Graph call or store work.
    if (settings_.minClientVersion > 0) {
        const auto version = count(request, "version");
        if (!version || *version < settings_.minClientVersion) {
            return error(state, "updateVersion|" + settings_.storeLinks.dump());
        }
    }

    // Who asks: with a Graph, the owner of the token; without one, the device.
    const std::string token = text(request, "token").value_or("");
    Player player;
    if (graph_) {
        if (token.empty()) {
            // The world list is the one request served without a token. The player then stays
            // empty, which is harmless there because that branch never uses the player's key.
            if (state != "getworldscore") return error(state, "no token");
        } else {
            const Graph::Identity me = graph_->me(token);
            if (me.check == Graph::Check::unavailable) return error(state, "graph unavailable");
            const std::string claimed =
                text(request, "id").value_or(text(request, "userId").value_or(""));
            // The id the request claims is optional, but when given it must be the token's owner.
            // "userId" is looked at only when "id" is missing or too long.
            if (me.check == Graph::Check::refused || (!claimed.empty() && claimed != me.id)) {
                return error(state, "invalid token");
            }
            player = {"fb:" + me.id, me.id, printableName(me.name)};
        }
    } else {
        // The prefix keeps device ids and Graph ids apart, even when both have the same text.
        player = {"device:" + *deviceID, "", printableName(text(request, "name").value_or(""))};
    }
    // Without a Graph, a device's backup and best results open to its secret only.
    const bool secretBound = !graph_ && (state == wire::kSaveData || state == wire::kRestoreData ||
                                         state == wire::kSaveScore);

    // The Graph is asked before the transaction, so that no store lock waits on the network.
    const int64_t now = now_();
    // The answer for requests that have nothing to tell, such as a saved score.
    std::string payload = "true";
    std::vector<std::string> friends;
    if (graph_ && !token.empty() && (state == "getfacebookscore" || state == "invitefriends")) {
        friends = graph_->friends(token);
    }
    if (state == "postscoretofb") {
        const std::string msg = text(request, "msg").value_or("");
        // The post is made here, so the work below has nothing left to do for this state. A failed
        // post still gives a successful outcome, with "false" as its payload.
        payload = graph_ && !token.empty() && graph_->postToFeed(token, msg) ? "true" : "false";
    }
    // The work returns false for two reasons: with this set, the request itself was refused;
    // without it, the store failed. Each refusal must therefore be stored here before returning
    // false.
    std::optional<Outcome> refusal;
    // Only highScoreX is held to the bound; highScoreY has just the limits of count().
    auto plausible = [&](double score) { return score <= settings_.maxScore; };
    auto work = [&]() -> bool {
        if (secretBound) {
            const auto holds = holdsSecret(player.key, request);
            if (!holds) return false;
            if (!*holds)
                return refusal = rejected(401, "the device secret does not match", state), false;
        }
        if (state == "updatedevice") return store_.recordDevice(*deviceID, "", player.key, now);
        if (state == "savescore") {
            const auto x = count(request, "highScoreX"), y = count(request, "highScoreY");
            if (!x || !y) return refusal = rejected(400, "no score", state), false;
            if (!plausible(*x))
                return refusal = rejected(400, "a score above the bound", state), false;
            return store_.raiseBest(player.key, player.facebookId, player.name, *x, *y, now);
        }
        if (state == "postscoretofb") return true;
        if (state == "getworldscore") {
            payload = scoreList(store_.topScores(kWorldListLength)).dump();
            return true;
        }
        if (state == "getfacebookscore") {
            // The player's own row is asked for along with the friends', so the list can show
            // where the player stands among them.
            std::vector<std::string> players = {player.key};
            for (const std::string& id : friends) players.push_back("fb:" + id);
            payload = scoreList(store_.scoresOf(players)).dump();
            return true;
        }
        if (state == "savedata") {
            json backup = json::object();
            for (const char* field : wire::kUpgradeFields) {
                const auto value = count(request, field);
                // One missing or invalid upgrade refuses the whole backup, so a partial one never
                // replaces a full one.
                if (!value) {
                    return refusal = rejected(400, std::string("no ") + field, state), false;
                }
                // Levels are stored whole: 3.7 becomes 3.
                backup[field] = std::floor(*value);
            }
            // These two are optional: when missing they are left out of the backup, with no
            // default written.
            for (const char* field : {"sound", "tutorial"}) {
                if (request.contains(field) && request[field].is_boolean()) {
                    backup[field] = request[field];
                }
            }
            const auto x = count(request, "highScoreX"), y = count(request, "highScoreY");
            if (!x || !y) return refusal = rejected(400, "no best results", state), false;
            if (!plausible(*x))
                return refusal = rejected(400, "a score above the bound", state), false;
            // Backup and best results are written in the same transaction, and a failure of either
            // reports the request as failed.
            if (!store_.saveBackup(player.key, backup) ||
                !store_.raiseBest(player.key, player.facebookId, player.name, *x, *y, now)) {
                return false;
            }
            // Read after both writes and inside the same transaction, so the game gets what the
            // store now holds rather than an echo of what it sent.
            if (flag(request, "sync")) payload = restorePayload(player.key).dump();
            return true;
        }
        if (state == "restoredata") {
            const json data = restorePayload(player.key);
            // An empty object means there is no backup. One that exists is never empty, as the
            // best results are always added.
            if (data.empty()) return refusal = error(state, "no backup"), false;
            payload = data.dump();
            return true;
        }
        // invitefriends: only friends the Graph confirms count, each invitee once ever, and a
        // player gets so many a day.
        const std::set<std::string> confirmed(friends.begin(), friends.end());
        std::vector<std::string> invitees;
        const std::string dataJson = text(request, "dataJson").value_or("");
        for (const std::string& id : invitedIds(engine::parseJsonOrDiscarded(dataJson))) {
            if (confirmed.contains(id)) invitees.push_back(id);
        }
        // Counts the last 24 hours back from now, not a calendar day.
        const auto today = store_.invitesRewardedSince(player.key, now - kSecondsADay);
        if (!today) return false;
        // With 10 allowed a day and 8 already rewarded, 2 are left. The floor of 0 matters when
        // the setting is lowered below what a player has already received.
        const int room = std::max(0, settings_.invitesRewardedPerDay - *today);
        // The store says how many invitees were newly rewarded, and the reply uses that number,
        // not the number invited.
        const auto added =
            store_.rewardInvites(player.key, invitees, std::min(room, kMostInvitesRewarded), now);
        if (!added) return false;
        const int reward = *added;
        payload = json{{"type", reward > 0 ? "meteor" : "none"}, {"reward", reward}}.dump();
        return true;
    };
    // The score lists only read: they take no write lock, so they never queue behind writers.
    const bool onlyReads =
        state == "getworldscore" || state == "getfacebookscore" || state == "postscoretofb";
    std::string cause;
    const bool done = onlyReads ? store_.read(work, &cause) : store_.transaction(work, &cause);
    // The refusal goes first: a refused request also ends with false, and would otherwise be
    // reported as a store failure.
    if (!done) return refusal ? *refusal : storeFailed(state, cause);
    return success(state, payload, *deviceID);
}

// Gives an empty object when the player has no backup. Otherwise every upgrade field is present,
// with 0 for one the backup lacks or holds as something other than a number, so the game always
// gets the full set.
json GameCode::restorePayload(const std::string& player) {
    auto backup = store_.backup(player);
    if (!backup) return json::object();
    json data = json::object();
    for (const char* field : wire::kUpgradeFields) {
        const auto value = backup->find(field);
        data[field] = value != backup->end() && value->is_number() ? value->get<double>() : 0.0;
    }
    const auto [score, height] = store_.best(player);
    data["highScoreX"] = score;
    data["highScoreY"] = height;
    return data;
}

// Ranks are positions in the given rows, so the caller's order decides them, and in a friends'
// list rank 1 is the best among friends only. Scores are rounded to whole numbers, 1234.5 to 1235,
// while heights are sent as stored.
json GameCode::scoreList(const std::vector<ScoreRow>& rows) const {
    json list = json::array();
    for (size_t i = 0; i < rows.size(); ++i) {
        const ScoreRow& row = rows[i];
        json line = {{"rank", i + 1},
                     {"name", row.name.empty() ? "Player" : row.name},
                     {"score", std::llround(row.score)},
                     {"height", row.height}};
        // Rows of players known only by device have no id, and so no picture either.
        if (!row.facebookId.empty()) {
            line["id"] = row.facebookId;
            if (graph_) line["image"] = graph_->pictureOf(row.facebookId);
        }
        list.push_back(std::move(line));
    }
    return list;
}

// Records a Graph account as a player. The body is plain JSON, so the type checks that run() makes
// through wrongMember() are made here for the two members used.
Outcome GameCode::link(std::string_view body) {
    const json request = engine::parseJsonOrDiscarded(body);
    if (!request.is_object()) return rejected(400, "the body is not an object", "link");
    for (const char* key : {"accessToken", "userName"}) {
        if (request.contains(key) && !request[key].is_string()) {
            return rejected(400, std::string("the member ") + key + " is not a text", "link");
        }
    }
    const auto token = text(request, "accessToken");
    if (!token || token->empty()) return rejected(400, "no accessToken", "link");
    if (!graph_) return error("link", "no Graph");
    const Graph::Identity me = graph_->me(*token);
    if (me.check != Graph::Check::confirmed) {
        return error("link",
                     me.check == Graph::Check::refused ? "invalid token" : "graph unavailable");
    }
    // The name the Graph gives wins; the one in the request is used only when the Graph's is
    // empty.
    const std::string name =
        printableName(me.name.empty() ? text(request, "userName").value_or("") : me.name);
    std::string cause;
    // The same store call as for a saved score, with zeros because a link request brings no score.
    if (!store_.transaction(
            [&] { return store_.raiseBest("fb:" + me.id, me.id, name, 0, 0, now_()); }, &cause)) {
        return storeFailed("link", cause);
    }
    return {200, {{"state", "link"}, {"result", "Success"}}, "link", ""};
}

// Refuses malformed lists before the Graph is asked, then narrows the ids to those the token may
// see. Ids outside that set are left out of the answer without an error.
Outcome GameCode::profiles(std::string_view body) {
    const json request = engine::parseJsonOrDiscarded(body);
    if (!request.is_object() || !request.contains("ids") || !request["ids"].is_array()) {
        return rejected(400, "no list of ids", "profiles");
    }
    if (request.contains("accessToken") && !request["accessToken"].is_string()) {
        return rejected(400, "the member accessToken is not a text", "profiles");
    }
    for (const json& id : request["ids"]) {
        if (!id.is_string()) return rejected(400, "an id is not a text", "profiles");
    }
    // A caller learns the names of the friends their token sees, and their own: nobody else's.
    const std::string token = text(request, "accessToken").value_or("");
    if (!graph_ || token.empty()) return rejected(401, "no token to see friends by", "profiles");
    const Graph::Identity me = graph_->me(token);
    if (me.check != Graph::Check::confirmed) {
        return error("profiles",
                     me.check == Graph::Check::refused ? "invalid token" : "graph unavailable");
    }
    std::set<std::string> visible = {me.id};
    for (std::string& id : graph_->friends(token)) visible.insert(std::move(id));
    std::vector<std::string> ids;
    for (const json& id : request["ids"]) {
        // Visibility is tested before the cap, so ids the caller may not see use up none of the
        // 500 places. The order asked for is kept.
        if (visible.contains(id.get<std::string>()) && ids.size() < kMostFriends) ids.push_back(id);
    }
    json list = json::array();
    std::vector<std::pair<std::string, std::string>> names;
    std::string cause;
    if (!store_.read([&] { return names = store_.names(ids), true; }, &cause)) {
        return storeFailed("profiles", cause);
    }
    for (const auto& [id, name] : names) list.push_back({{"id", id}, {"name", name}});
    return {
        200, {{"state", "profiles"}, {"result", "Success"}, {"profiles", list}}, "profiles", ""};
}

}  // namespace server
