/*
 * Tests the server's game code against a real SQLite file in a temporary folder, with a clock the
 * test sets and a fake Graph that maps tokens to players. A request is built as JSON, encrypted
 * and wrapped as the game sends it; the answer is decrypted and must end with the asking device's
 * name. State carries from one request to the next through the store, even when the game code
 * object is replaced. The tests at the end need no game code: they cover request signatures,
 * server settings, the store of request counts and nonces, and the opening of an older database.
 */
#include "game_code.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/temp_dir.h"
#include "engine/crypto.h"
#include "http_server.h"
#include "online/cloud_wire.h"
#include "settings.h"
#include "sqlite.h"

namespace server {
namespace {

using nlohmann::json;
namespace crypto = engine::crypto;

// Sixteen characters, the key length of AES-128. The settings, the request envelope and the
// payload opener must all use the same one.
constexpr const char* kKey = "T4nG8vJ1sE6hYc3Z";

// Answers from plain maps: a token leads to a player id in owners, and that id to a friend list.
// Tests change the maps midway to add players or friendships.
class FakeGraph : public Graph {
  public:
    // Three outcomes are kept apart: a default Identity while down, which the game code reports as
    // "graph unavailable"; a refusal for an unknown token; and a confirmed id with a name such as
    // "Name 2".
    Identity me(const std::string& token) override {
        if (down) return {};
        auto it = owners.find(token);
        if (it == owners.end()) return {Check::refused};
        return {Check::confirmed, it->second, "Name " + it->second};
    }
    std::vector<std::string> friends(const std::string& token) override {
        // Meant for tokens already in owners, because operator[] adds an empty entry for one that
        // is missing.
        return friendsOf[owners[token]];
    }
    bool postToFeed(const std::string& token, const std::string& message) override {
        // Keeps the owner's id in front of the message, so a test can see in whose name the post
        // was made.
        posts.push_back(owners[token] + ": " + message);
        return true;
    }
    std::string pictureOf(const std::string& id) const override { return "pic/" + id; }

    bool down = false;
    std::map<std::string, std::string> owners = {{"tok-1", "1"}, {"tok-2", "2"}};
    std::map<std::string, std::vector<std::string>> friendsOf;
    std::vector<std::string> posts;
};

// Holds the database, the clock and the current game code, with helpers that play the game's side
// of the exchange.
class GameCodeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        // The store is a file on disk, so a test can open a second connection to the same data.
        store = openSqliteStore((dir.path() / "db.sqlite").string(), error);
        ASSERT_TRUE(store) << error;
    }
    // Replaces the game code, which ends the one before: a reference from an earlier call must not
    // be used afterwards. The store stays, so the new object sees everything saved so far. The
    // clock is read through the fixture, so a change to now counts from the next request on.
    GameCode& code(Graph* graph = nullptr, int minVersion = 0, int invitesADay = 20) {
        game = std::make_unique<GameCode>(
            *store, graph,
            GameCodeSettings{kKey,
                             minVersion,
                             {{"apple", "https://a"}, {"google", "https://g"}},
                             10'000'000,
                             invitesADay},
            [this] { return now; });
        return *game;
    }
    // The secret the game of a device sends.
    static std::string secretOf(const std::string& device) {
        // Derived from the device name alone, so every request of one device carries the same
        // secret and two devices carry different ones.
        return crypto::sha256Hex("secret of " + device);
    }
    // Encrypts the request's JSON text, encodes it in base64 and puts it under "data", the form in
    // which run takes a body.
    static std::string envelope(const json& request) {
        return json{{"data", crypto::base64Encode(*crypto::aes128CbcEncrypt(kKey, request.dump()))}}
            .dump();
    }
    // The answer's payload, opened for the device; "(error) reason" for an error answer.
    static std::string payload(const Outcome& outcome, const std::string& device) {
        // A wrong status is recorded as a failure but does not stop the helper. Tests that expect
        // 400 or 401 therefore look at the Outcome directly.
        EXPECT_EQ(outcome.status, 200) << outcome.body.dump();
        if (outcome.body.value("result", "") != "Success") {
            return "(error) " + outcome.body.value("reason", "");
        }
        // Text that is not base64 becomes an empty string here and ends in the "not for" answer
        // below, not in a crash.
        auto plain = crypto::aes128CbcDecrypt(
            kKey, crypto::base64Decode(outcome.body.value("reason", "")).value_or(""));
        // The plain text ends with a bar and the device's name: "true|dev-a" opened for dev-a
        // gives "true", and for dev-b it gives "(not for dev-b)".
        const std::string suffix = "|" + device;
        if (!plain || !plain->ends_with(suffix)) return "(not for " + device + ")";
        return plain->substr(0, plain->size() - suffix.size());
    }
    // A complete, valid upload. The levels run from 1 to 7, all different, so a mix-up between two
    // of them would show in a restored backup.
    static json upload(const std::string& device, double best, json extra = json::object()) {
        json r = {{"state", "savedata"}, {"deviceID", device},
                  {"version", 7},        {"bounce", 1},
                  {"energy", 2},         {"gravity", 3},
                  {"point", 4},          {"power", 5},
                  {"spore", 6},          {"powerUpLeft", 7},
                  {"highScoreX", best},  {"highScoreY", 40},
                  {"sound", true},       {"tutorial", false},
                  {"sync", false},       {"deviceSecret", secretOf(device)}};
        // Members of extra replace those of the same name, so a case can spoil or change a single
        // field and leave the rest valid.
        r.update(extra);
        return r;
    }
    static json ask(const char* state, const std::string& device, json extra = json::object()) {
        json r = {{"state", state},
                  {"deviceID", device},
                  {"version", 7},
                  {"deviceSecret", secretOf(device)}};
        r.update(extra);
        return r;
    }

    // The folder is declared first and so destroyed last, after the game code and the store that
    // has its file open there.
    test_util::TempDir dir;
    std::unique_ptr<Store> store;
    std::unique_ptr<GameCode> game;
    // In seconds; moving it by 24 * 60 * 60 brings the next day.
    int64_t now = 1000;
};

// Without a Graph the backup belongs to the device. A plain upload is answered with "true", one
// with sync set with the merged backup.
TEST_F(GameCodeTest, ABackupIsKeptPerDeviceWithTheBestResultsEverSent) {
    GameCode& c = code();
    EXPECT_EQ(payload(c.run(envelope(upload("dev-a", 900))), "dev-a"), "true");
    // A lower best later: the backup's levels change, the best results stay.
    const json sync = json::parse(
        payload(c.run(envelope(upload("dev-a", 100, {{"sync", true}, {"bounce", 9}}))), "dev-a"));
    EXPECT_EQ(sync["highScoreX"], 900);
    EXPECT_EQ(sync["bounce"], 9);
    const json restored =
        json::parse(payload(c.run(envelope(ask("restoredata", "dev-a"))), "dev-a"));
    EXPECT_EQ(restored, (json{{"bounce", 9},
                              {"energy", 2},
                              {"gravity", 3},
                              {"point", 4},
                              {"power", 5},
                              {"spore", 6},
                              {"powerUpLeft", 7},
                              {"highScoreX", 900},
                              {"highScoreY", 40}}));
    // Knowing a Facebook id gives nothing of another device's backup.
    EXPECT_EQ(payload(c.run(envelope(ask("restoredata", "dev-b", {{"id", "1"}}))), "dev-b"),
              "(error) no backup");
}

TEST_F(GameCodeTest, MalformedRequestsAreRejected) {
    GameCode& c = code();
    // A member nested far past any request of the game's.
    std::string deep = "\"x\":";
    // Makes one balanced member 100000 objects deep: each round opens an object, and the line
    // after the loop puts a 0 in the innermost and closes them all.
    for (int i = 0; i < 100000; ++i) deep += "{\"x\":";
    deep += "0" + std::string(100000, '}');
    // Each request is wrong in one way, at the outer body, the encryption or the fields inside.
    // The last case inserts the deep member right after the opening brace of a good upload, so the
    // body itself is shallow and the depth appears only after decryption.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not JSON", "{"},
        {"no data", "{}"},
        {"data not a text", R"({"data":5})"},
        {"not base64", R"({"data":"%%%"})"},
        {"another key",
         json{{"data", crypto::base64Encode(*crypto::aes128CbcEncrypt("wrong", "{}"))}}.dump()},
        {"no deviceID", envelope({{"state", "restoredata"}})},
        {"unknown state", envelope(ask("dropall", "d"))},
        {"state not a text", envelope({{"state", 5}, {"deviceID", "d"}})},
        {"negative level", envelope(upload("d", 1, {{"bounce", -1}}))},
        {"level as text", envelope(upload("d", 1, {{"power", "9"}}))},
        {"huge best", envelope(upload("d", 1e300))},
        {"anonymous without device", envelope({{"os", "Android"}})},
        {"body nested too deep", std::string(100000, '[') + std::string(100000, ']')},
        {"data nested too deep",
         json{{"data", crypto::base64Encode(*crypto::aes128CbcEncrypt(
                           kKey, upload("d", 1).dump().replace(1, 0, deep + ",")))}}
             .dump()},
    };
    for (const auto& [name, body] : cases) {
        const Outcome o = c.run(body);
        EXPECT_EQ(o.status, 400) << name;
        EXPECT_EQ(o.body.value("message", ""), "Bad Request") << name;
    }
    // The uploads with a bad level or best score named this device and carried its proper secret,
    // so anything saved before the check failed would turn up here.
    EXPECT_EQ(payload(c.run(envelope(ask("restoredata", "d"))), "d"), "(error) no backup")
        << "a rejected upload stored nothing";
    // A request without a state is accepted when it names a device and an os; the table above has
    // the same kind without the device.
    EXPECT_EQ(payload(c.run(envelope({{"device", "d"}, {"os", "IOS"}})), "d"), "true");
}

// With a Graph the backup follows the token's owner, not the device, and an id sent along must
// agree with that owner.
TEST_F(GameCodeTest, WithAGraphTheTokensOwnerIsThePlayer) {
    FakeGraph graph;
    GameCode& c = code(&graph);
    struct Case {
        const char* name;
        json request;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a refused token", upload("d1", 5, {{"token", "forged"}, {"id", "1"}}),
         "(error) invalid token"},
        {"someone else's id", upload("d1", 5, {{"token", "tok-2"}, {"id", "1"}}),
         "(error) invalid token"},
        {"no token", upload("d1", 5), "(error) no token"},
        {"the owner", upload("d1", 500, {{"token", "tok-1"}, {"id", "1"}}), "true"},
    };
    for (const Case& c2 : cases) {
        EXPECT_EQ(payload(c.run(envelope(c2.request)), "d1"), c2.expected) << c2.name;
    }
    // An outage must be told apart from a bad token: the same valid token gives "graph
    // unavailable" now and works again once the Graph is back.
    graph.down = true;
    EXPECT_EQ(payload(c.run(envelope(ask("restoredata", "d2", {{"token", "tok-1"}}))), "d2"),
              "(error) graph unavailable");
    graph.down = false;
    // The same player on a second device gets the backup, sealed for that device.
    const json restored = json::parse(payload(
        c.run(envelope(ask("restoredata", "d2", {{"token", "tok-1"}, {"id", "1"}}))), "d2"));
    EXPECT_EQ(restored["highScoreX"], 500);

    // The Facebook list: the player and the friends the token sees, best first.
    c.run(envelope(
        ask("savescore", "d3", {{"token", "tok-2"}, {"highScoreX", 800.4}, {"highScoreY", 1}})));
    // Player 3 has the highest score, 900, but is no friend of player 1, so the list below must
    // leave them out.
    graph.owners["tok-3"] = "3";
    c.run(envelope(
        ask("savescore", "d4", {{"token", "tok-3"}, {"highScoreX", 900}, {"highScoreY", 1}})));
    graph.friendsOf["1"] = {"2"};
    const json list = json::parse(
        payload(c.run(envelope(ask("getfacebookscore", "d1", {{"token", "tok-1"}}))), "d1"));
    // Player 2 leads with 800.4, shown as 800, and the caller follows with the 500 uploaded
    // earlier. The name and picture come from the Graph, as the request sent neither.
    ASSERT_EQ(list.size(), 2u) << list.dump();
    EXPECT_EQ(list[0], (json{{"rank", 1},
                             {"name", "Name 2"},
                             {"score", 800},
                             {"height", 1},
                             {"id", "2"},
                             {"image", "pic/2"}}));
    EXPECT_EQ(list[1]["id"], "1");

    EXPECT_EQ(payload(c.run(envelope(ask("postscoretofb", "d1",
                                         {{"token", "tok-1"}, {"msg", "I just scored 5"}}))),
                      "d1"),
              "true");
    EXPECT_EQ(graph.posts, std::vector<std::string>{"1: I just scored 5"});
    // The world list needs no token.
    EXPECT_EQ(json::parse(payload(c.run(envelope(ask("getworldscore", "d9"))), "d9")).size(), 3u);
}

// The helpers send version 7 and the least version is 8, so each state is refused with the store
// links after the bar. A version equal to the least one passes, and the request then gets its
// ordinary answer.
TEST_F(GameCodeTest, AnOldClientIsToldToUpdate) {
    GameCode& c = code(nullptr, 8);
    for (const char* state : {"savedata", "restoredata", "getworldscore", "updatedevice"}) {
        EXPECT_EQ(payload(c.run(envelope(ask(state, "d"))), "d"),
                  R"((error) updateVersion|{"apple":"https://a","google":"https://g"})")
            << state;
    }
    EXPECT_EQ(payload(c.run(envelope(ask("restoredata", "d", {{"version", 8}}))), "d"),
              "(error) no backup");
}

TEST_F(GameCodeTest, TheWorldListIsTheTopHundredWithTiesByTime) {
    GameCode& c = code();
    for (int i = 0; i < 120; ++i) {
        now = 1000 + i;
        // Players 3 and 7 tie at 5000 and the others get 10 + i, so the third place goes to player
        // 119 with 129. The clock moves one second per player, which makes P3 the earlier of the
        // tied two.
        const double score = i == 7 || i == 3 ? 5000 : 10 + i;
        c.run(envelope(
            ask("savescore", "d" + std::to_string(i),
                {{"name", "P" + std::to_string(i)}, {"highScoreX", score}, {"highScoreY", 0}})));
    }
    const json list = json::parse(payload(c.run(envelope(ask("getworldscore", "x"))), "x"));
    // 120 players have a score; the lowest 20 are cut off.
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list[0]["name"], "P3");  // the earlier of the two equal scores
    EXPECT_EQ(list[1]["name"], "P7");
    EXPECT_EQ(list[2]["score"], 129);
    EXPECT_EQ(list[99]["rank"], 100);
    EXPECT_FALSE(list[0].contains("id"));
    // Without a Graph the Facebook list is the player alone.
    const json mine = json::parse(payload(c.run(envelope(ask("getfacebookscore", "d5"))), "d5"));
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0]["name"], "P5");
}

// A friend earns a reward once, whoever invites them, and one inviter earns at most four a day
// here. The calls build on each other, so their order matters.
TEST_F(GameCodeTest, InvitationsAreRewardedForConfirmedFriendsOnceEverAndSoManyADay) {
    FakeGraph graph;
    GameCode& c = code(&graph, 0, 4);
    graph.friendsOf["1"] = {"11", "12", "13", "14", "15", "16"};
    graph.friendsOf["2"] = {"11", "17"};
    // Sends the invited ids as a JSON text inside the request. totalData stays 2 in each call
    // while the rewards differ, so the reward follows from the ids.
    auto invite = [&](const char* token, const json& data) {
        return json::parse(payload(
            c.run(envelope(ask("invitefriends", "d",
                               {{"token", token}, {"dataJson", data.dump()}, {"totalData", 2}}))),
            "d"));
    };
    const json none = {{"type", "none"}, {"reward", 0}};
    // 11 and 12 count, the second 11 is a repeat, and 98 and 99 are not among the friends: two
    // rewards.
    EXPECT_EQ(invite("tok-1", {{"to", {"11", "12", "11", "98", "99"}}}),
              (json{{"type", "meteor"}, {"reward", 2}}))
        << "invented ids are no friends";
    // The ids may also come as separate "to[0]", "to[1]" members. 12 was rewarded before, so only
    // 13 counts, which makes three for the day.
    EXPECT_EQ(invite("tok-1", {{"to[0]", "12"}, {"to[1]", "13"}}),
              (json{{"type", "meteor"}, {"reward", 1}}));
    EXPECT_EQ(invite("tok-2", {{"to", {"11"}}}), none) << "another inviter of the same friend";
    EXPECT_EQ(invite("tok-1", json("garbage")), none);
    // One of the four is left, so 14 is rewarded while 15 and 16 are not. Those two are not used
    // up: they earn their reward the next day.
    EXPECT_EQ(invite("tok-1", {{"to", {"14", "15", "16"}}}),
              (json{{"type", "meteor"}, {"reward", 1}}))
        << "four a day";
    EXPECT_EQ(invite("tok-1", {{"to", {"15"}}}), none);
    now += 24 * 60 * 60;
    EXPECT_EQ(invite("tok-1", {{"to", {"15", "16"}}}), (json{{"type", "meteor"}, {"reward", 2}}))
        << "the next day";
    // Without a Graph nobody is a confirmed friend.
    GameCode& alone = code();
    EXPECT_EQ(
        json::parse(payload(
            alone.run(envelope(ask("invitefriends", "d", {{"dataJson", R"({"to":["77"]})"}}))),
            "d")),
        none);
}

TEST_F(GameCodeTest, ADeviceBackupOpensToTheSecretItIsBoundTo) {
    GameCode& c = code();
    EXPECT_EQ(payload(c.run(envelope(upload("dev-a", 900))), "dev-a"), "true");
    EXPECT_EQ(json::parse(payload(c.run(envelope(ask("restoredata", "dev-a"))), "dev-a"))["bounce"],
              1);
    // One secret belongs to another device and two are much shorter than a real one; each is tried
    // on reading, on uploading and on saving a score. The score of 9e6 is below the allowed bound,
    // so the secret alone can cause the refusal.
    for (const json& secret : {json(secretOf("dev-b")), json(""), json("ABC")}) {
        for (const json& request :
             {ask("restoredata", "dev-a", {{"deviceSecret", secret}}),
              upload("dev-a", 5, {{"deviceSecret", secret}}),
              ask("savescore", "dev-a",
                  {{"deviceSecret", secret}, {"highScoreX", 9e6}, {"highScoreY", 1}})}) {
            const Outcome o = c.run(envelope(request));
            EXPECT_EQ(o.status, 401) << request.dump();
            // The body is the same one any 401 gets, so it does not tell the caller that the
            // secret was the reason.
            EXPECT_EQ(o.body, refusalBody(401)) << "the generic refusal";
        }
    }
    json bare = ask("restoredata", "dev-a");
    bare.erase("deviceSecret");
    EXPECT_EQ(c.run(envelope(bare)).status, 401) << "no secret at all";
    // Still 900, neither the 5 nor the 9e6 of the refused requests.
    EXPECT_EQ(
        json::parse(payload(c.run(envelope(ask("restoredata", "dev-a"))), "dev-a"))["highScoreX"],
        900)
        << "nothing the refused ones sent was kept";

    // A backup stored before backups were bound: the first request with a secret binds it.
    ASSERT_TRUE(store->transaction([&] {
        // Written straight to the store under the key that a device's backup has without a Graph,
        // which skips the step that would bind a secret.
        return store->saveBackup("device:old", {{"bounce", 3}}) &&
               store->raiseBest("device:old", "", "", 10, 1, 0);
    }));
    // This request succeeds and binds the secret it carries, so the next one, with a different
    // secret, is turned away.
    EXPECT_EQ(json::parse(payload(c.run(envelope(ask("restoredata", "old"))), "old"))["bounce"], 3);
    EXPECT_EQ(
        c.run(envelope(ask("restoredata", "old", {{"deviceSecret", secretOf("thief")}}))).status,
        401);
}

// The highest score allowed is 10'000'000 itself; one more is refused, both as a saved score and
// as an upload.
TEST_F(GameCodeTest, ScoresPastTheBoundAreRefusedAndNamesArePrintableAndShort) {
    GameCode& c = code();
    const Outcome high =
        c.run(envelope(ask("savescore", "d", {{"highScoreX", 10'000'001}, {"highScoreY", 1}})));
    EXPECT_EQ(high.status, 400);
    EXPECT_EQ(c.run(envelope(upload("d", 10'000'001))).status, 400);
    EXPECT_EQ(payload(c.run(envelope(ask("savescore", "d",
                                         {{"highScoreX", 10'000'000},
                                          {"highScoreY", 1},
                                          {"name", std::string("A\0B", 3) + "<b>\x1b[31m" +
                                                       std::string(4000, 'x')}}))),
                      "d"),
              "true");
    const json list = json::parse(payload(c.run(envelope(ask("getworldscore", "x"))), "x"));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["score"], 10'000'000);
    // The zero byte and the escape character are dropped, while "<b>" and "[31m" are printable and
    // stay. These nine characters and 55 of the x's make up the limit of 64.
    EXPECT_EQ(list[0]["name"], "AB<b>[31m" + std::string(55, 'x'));

    // Control characters and malformed UTF-8 are dropped and the rest of the name is kept. The cut
    // at 64 comes after that.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"Ann", "Ann"},
        {"Zo\xc3\xab \xe6\x9d\x8e", "Zo\xc3\xab \xe6\x9d\x8e"},  // whole characters count once
        {"tab\tnew\nline\x7f", "tabnewline"},
        {"\xc2\x85next line", "next line"},  // a control of the upper range
        {"cut \xe6\x9d", "cut "},            // a character cut short
        {"\xc0\xafover long", "over long"},  // an over-long form
        {"\xed\xa0\x80surrogate", "surrogate"},
        {std::string(64, 'a') + "b", std::string(64, 'a')},
        {std::string(70, 'e'), std::string(64, 'e')},
    };
    for (const auto& [given, shown] : names)
        EXPECT_EQ(GameCode::printableName(given), shown) << given;
    // 63 letters and one three-byte character make 64 characters in 66 bytes. The limit counts
    // characters, so the first is kept whole and the second is dropped.
    EXPECT_EQ(GameCode::printableName(std::string(63, 'a') + "\xe6\x9d\x8e\xe6\x9d\x8e"),
              std::string(63, 'a') + "\xe6\x9d\x8e");
}

// Three players have profiles, but player 1 has only player 2 as a friend. Asking for all three
// must leave out player 3 without failing the request.
TEST_F(GameCodeTest, ProfilesAreNamedOnlyForTheCallersFriendsAndThemselves) {
    FakeGraph graph;
    GameCode& c = code(&graph);
    graph.owners["tok-3"] = "3";
    for (const char* token : {"tok-1", "tok-2", "tok-3"}) {
        // All three scores come from one device with one secret; it is the token that makes them
        // different players.
        c.run(envelope(
            ask("savescore", "d", {{"token", token}, {"highScoreX", 1}, {"highScoreY", 1}})));
    }
    graph.friendsOf["1"] = {"2"};
    // Gives the status and the ids as a set, so the order of the profiles does not matter. A
    // refusal without profiles gives an empty set.
    auto profiles = [&](const json& body) {
        const Outcome o = c.profiles(body.dump());
        std::set<std::string> ids;
        for (const json& p : o.body.value("profiles", json::array())) ids.insert(p["id"]);
        return std::pair(o.status, ids);
    };
    EXPECT_EQ(profiles({{"ids", {"1", "2", "3"}}, {"accessToken", "tok-1"}}),
              std::pair(200, std::set<std::string>{"1", "2"}));
    EXPECT_EQ(profiles({{"ids", {"1", "2", "3"}}}).first, 401) << "no token";
    EXPECT_EQ(c.profiles(json{{"ids", {"2"}}, {"accessToken", "forged"}}.dump()).body["reason"],
              "invalid token");
    GameCode& alone = code();
    EXPECT_EQ(alone.profiles(json{{"ids", {"2"}}, {"accessToken", "tok-1"}}.dump()).status, 401)
        << "without a Graph no friend is known";
}

// The three transactions run on one store in turn, so a transaction left open by the first or
// second would make the last one fail.
TEST_F(GameCodeTest, ATransactionEndsHoweverItsWorkEnds) {
    // Work that gives false, and work that throws half way: neither keeps a change, and neither
    // leaves the store locked for the next request.
    EXPECT_FALSE(store->transaction([&] { return store->saveBackup("p", {{"a", 1}}) && false; }));
    // The exception must reach the caller as well as undo the change; it is not turned into a
    // plain false.
    EXPECT_THROW(store->transaction([&]() -> bool {
        store->saveBackup("p", {{"a", 2}});
        throw std::runtime_error("half way");
    }),
                 std::runtime_error);
    EXPECT_FALSE(store->backup("p"));
    std::string failure = "unchanged";
    // A success leaves the failure text as it was, so a caller must go by the returned value and
    // not by the text.
    EXPECT_TRUE(store->transaction([&] { return store->saveBackup("p", {{"a", 3}}); }, &failure));
    EXPECT_EQ(failure, "unchanged");
    EXPECT_EQ(store->backup("p"), json({{"a", 3}}));
}

TEST_F(GameCodeTest, AReadWaitsForNoWriterAndWritesNothing) {
    ASSERT_TRUE(store->transaction([&] { return store->raiseBest("p", "", "P", 10, 1, 1); }));
    // Another server holds the write lock half way through a change.
    Database writer((dir.path() / "db.sqlite").string());
    // BEGIN IMMEDIATE takes SQLite's write lock at once, and the new score of 99 stays uncommitted
    // until the rollback below.
    ASSERT_TRUE(writer.exec("BEGIN IMMEDIATE; UPDATE players SET best_score = 99;"));

    std::vector<ScoreRow> rows;
    std::string failure;
    // The comma operator stores the rows and then gives true, which the read takes as success.
    EXPECT_TRUE(store->read([&] { return rows = store->topScores(10), true; }, &failure))
        << failure;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].score, 10) << "a read sees only what was committed";
    const json list = json::parse(payload(code().run(envelope(ask("getworldscore", "d"))), "d"));
    EXPECT_EQ(list.size(), 1u) << "the world list is served while the lock is held";

    // Writing inside a read fails because the read is read-only, not because the lock is held; the
    // message has to say so.
    EXPECT_FALSE(store->read([&] { return store->saveBackup("q", {{"a", 1}}); }, &failure));
    EXPECT_NE(failure.find("readonly"), std::string::npos) << failure;
    EXPECT_THROW(store->read([&]() -> bool { throw std::runtime_error("half way"); }, nullptr),
                 std::runtime_error);
    // Nothing of the 99 is kept. The read that follows also shows that the refused write and the
    // exception left the store usable.
    ASSERT_TRUE(writer.exec("ROLLBACK"));
    EXPECT_TRUE(store->read([&] { return !store->backup("q"); }, nullptr))
        << "nothing was written, and a read after a throw works";
}

// Each case changes one part of a properly signed request and names the refusal it must get. No
// refusal at all means that the request passes.
TEST(ServerAuth, OnlyAFreshRequestSignedWithTheSecretKeyPasses) {
    ServerSettings s;
    s.appKey = online::cloud_wire::kDefaultAppKey;
    s.secretKey = online::cloud_wire::kDefaultSecretKey;
    const int64_t now = 1'700'000'000;
    const std::string n = "0123456789abcdef0123456789abcdef";
    // Signs as a client would, over the method, path, time stamp, nonce and body. The default
    // nonce has the same text as n, which a default argument cannot refer to.
    auto sign = [&](const std::string& stamp, const std::string& body,
                    const std::string& nonce = "0123456789abcdef0123456789abcdef") {
        return online::cloud_wire::signature(s.secretKey, "POST", "/code/Tumblet", stamp, nonce,
                                             body);
    };
    // A stamp 301 seconds off is refused in either direction, while one 200 seconds ahead still
    // passes.
    const std::string t = std::to_string(now), old = std::to_string(now - 301);
    struct Case {
        const char* name;
        std::string key, stamp, nonce, signature, body;
        std::optional<std::string> refusal;  // nothing: it passes
    };
    const std::string bad = "bad signature";
    // The stale request signed for another stamp gets "bad signature", so the signature is judged
    // before the age, and "stale" is told only to a caller who has the key. The nonce that is not
    // hexadecimal is signed correctly, so only its form can be the reason for the refusal.
    const std::vector<Case> cases = {
        {"signed", s.appKey, t, n, sign(t, "b"), "b", std::nullopt},
        {"a little ahead", s.appKey, std::to_string(now + 200), n,
         sign(std::to_string(now + 200), "b"), "b", std::nullopt},
        {"stale", s.appKey, old, n, sign(old, "b"), "b", kStaleStamp},
        {"far ahead", s.appKey, std::to_string(now + 301), n, sign(std::to_string(now + 301), "b"),
         "b", kStaleStamp},
        {"stale and not signed", s.appKey, old, n, sign(t, "b"), "b", bad},
        {"body changed", s.appKey, t, n, sign(t, "b"), "B", bad},
        {"nonce changed", s.appKey, t, "f" + n.substr(1), sign(t, "b"), "b", bad},
        {"no nonce", s.appKey, t, "", sign(t, "b", ""), "b", "unsigned request"},
        {"nonce not hexadecimal", s.appKey, t, "x" + n.substr(1), sign(t, "b", "x" + n.substr(1)),
         "b", "bad nonce"},
        {"another app", "_" + std::string(64, '0'), t, n, sign(t, "b"), "b",
         "unknown application key"},
        {"no signature", s.appKey, t, n, "", "b", "unsigned request"},
        {"stamp not a number", s.appKey, t + "x", n, sign(t + "x", "b"), "b", "bad time stamp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(authenticate(s, "POST", "/code/Tumblet", c.key, c.stamp, c.nonce, c.signature,
                               c.body, now),
                  c.refusal)
            << c.name;
    }
    // The signature was made for "/code/Tumblet", so sending it to another path must give a
    // refusal.
    EXPECT_TRUE(authenticate(s, "POST", "/social/link", s.appKey, t, n, sign(t, "b"), "b", now))
        << "the path is signed";
}

TEST(ServerSettings, TheBuiltInKeysAndPlainHttpServeThisMachineOnly) {
    // Keys in the accepted form: an underscore and 64 characters, then 64 characters, then 16.
    // They replace the built-in ones in the cases that use them.
    const std::string keys = R"("appKey":"_)" + std::string(64, 'a') + R"(","secretKey":")" +
                             std::string(64, 'b') + R"(","cloudKey":"0123456789abcdef")";
    // Listening on all addresses needs both keys of one's own and a certificate with its key file;
    // leaving out either one is a problem. A Graph over plain HTTP is accepted only on this
    // machine, and only together with the application's id and token.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"{}", true},
        {R"({"listen":"0.0.0.0","certFile":"c","keyFile":"k"})", false},
        {"{" + keys + R"(,"listen":"0.0.0.0","certFile":"c","keyFile":"k"})", true},
        {"{" + keys + R"(,"listen":"0.0.0.0"})", false},
        {R"({"certFile":"c"})", false},
        {R"({"appKey":"short"})", false},
        {R"({"graphBase":"http://graph.example.com"})", false},
        {R"({"graphBase":"http://127.0.0.1:9000/v1"})", false},
        {R"({"graphBase":"http://127.0.0.1:9000/v1","facebookAppId":"1"})", false},
        {R"({"graphBase":"http://127.0.0.1:9000/v1","facebookAppId":"1","facebookAppToken":"t"})",
         true},
    };
    for (const auto& [text, starts] : cases) {
        std::string error;
        auto s = parseServerSettings(text, error);
        // Each text must parse, even one that may not start: reading the settings and judging them
        // are separate steps.
        ASSERT_TRUE(s) << text << ": " << error;
        EXPECT_EQ(!settingsProblem(*s), starts) << text;
    }
    std::string error;
    // A value of the wrong type, or JSON that is not an object, already fails in the parser.
    EXPECT_FALSE(parseServerSettings(R"({"port":"80"})", error));
    EXPECT_FALSE(parseServerSettings("[]", error));
}

// Two stores opened on one file stand for two servers, and what one writes the other must see. The
// steps build on each other, for the counts as well as for the nonce.
TEST(AdmissionStore, CountsAndNoncesAreSharedAndExpire) {
    test_util::TempDir dir;
    // The counts and nonces have a file of their own next to the main database, with "-admission"
    // added before the extension.
    const std::string path = admissionPath((dir.path() / "db.sqlite").string());
    EXPECT_EQ(path, (dir.path() / "db-admission.sqlite").string());
    std::string error;
    // Two servers on one database.
    auto one = openSqliteAdmissionStore(path, error), two = openSqliteAdmissionStore(path, error);
    ASSERT_TRUE(one && two) << error;
    auto write = [](AdmissionStore& store, const std::function<bool()>& work) {
        return store.transaction(work, nullptr);
    };
    // Returns whatever optional the question gives. An empty one makes the read report failure,
    // and the caller then sees that no answer came.
    auto read = [](AdmissionStore& store, const auto& ask) {
        decltype(ask()) answer;
        store.read([&] { return (answer = ask()).has_value(); }, nullptr);
        return answer;
    };

    std::optional<int> total;
    ASSERT_TRUE(write(*one, [&] { return (total = one->addRequests("d", 60, 3)).has_value(); }));
    EXPECT_EQ(total, 3);
    // The window starting at 60 already holds 3 from the first store; adding 2 gives 5, not 2.
    ASSERT_TRUE(write(*two, [&] { return (total = two->addRequests("d", 60, 2)).has_value(); }));
    EXPECT_EQ(total, 5) << "the other server's count is added to";
    EXPECT_EQ(read(*one, [&] { return one->requests("d", 60); }), 5);
    // A caller that was never counted has zero requests, which is different from an answer that
    // failed.
    EXPECT_EQ(read(*one, [&] { return one->requests("e", 60); }), 0);
    // Counting in the window at 120 drops the one at 60, even though it was another caller that
    // opened the new one.
    ASSERT_TRUE(write(*one, [&] { return one->addRequests("e", 120, 1).has_value(); }));
    EXPECT_EQ(read(*two, [&] { return two->requests("d", 60); }), 0) << "an older window goes";

    std::optional<bool> fresh;
    // Gives true for a nonce not yet in use, false for a replay, and nothing when the store fails.
    auto note = [&](AdmissionStore& store, int64_t expires, int64_t now) {
        write(store, [&] { return (fresh = store.noteNonce("n", expires, now)).has_value(); });
        return fresh;
    };
    EXPECT_EQ(note(*one, 700, 100), true);
    EXPECT_EQ(read(*two, [&] { return two->nonceKnown("n", 700); }), true) << "kept to the end";
    // The refused attempt does not extend the nonce: it still ends at 700, not 710, which is why
    // it is unknown again at 701.
    EXPECT_EQ(note(*two, 710, 110), false) << "another server's nonce is a replay";
    EXPECT_EQ(read(*two, [&] { return two->nonceKnown("n", 701); }), false);
    EXPECT_EQ(note(*two, 1300, 701), true) << "an expired nonce counts again";
    // The nonce was taken anew until 1300, so at 710 it counts as a replay again.
    EXPECT_EQ(note(*one, 1310, 710), false);
}

TEST(SqliteStore, AnOlderDatabaseGivesUpTheCountsAndNoncesItKept) {
    test_util::TempDir dir;
    const std::string path = (dir.path() / "db.sqlite").string();
    {
        // Makes a main database that still has the two tables. The block closes this connection
        // before the store opens the file.
        Database old(path);
        ASSERT_TRUE(
            old.exec("CREATE TABLE request_counts (who TEXT, started INTEGER, count INTEGER); "
                     "CREATE TABLE nonces (nonce TEXT PRIMARY KEY, expires INTEGER NOT NULL);"));
    }
    std::string error;
    // Opening the store is all it takes to drop the tables; the store is closed again at once,
    // before the check below.
    ASSERT_TRUE(openSqliteStore(path, error)) << error;
    Database check(path);
    Statement left =
        check.prepare("SELECT name FROM sqlite_master WHERE name IN ('request_counts', 'nonces')");
    // No row together with done means that the query ran to its end and found neither table; a
    // failed step alone would also give no row.
    EXPECT_FALSE(left.step());
    EXPECT_TRUE(left.done());
}

}  // namespace
}  // namespace server
