/*
 * Drives CloudController, and the CloudClient under it, against a scripted peer whose answers are
 * queued beforehand, and checks both what was sent and what each answer changes. A call only
 * starts a request; settle() then runs frames until none is outstanding, so effects are looked at
 * after it. Records and payloads pass through the storage cipher: sent() opens what the peer
 * received, and success() seals an answer for one device. Effects are read from the saved tables,
 * the alerts, the loading display and standard output. The last tests take payload opening, answer
 * mapping, signing and address checks on their own, without a player.
 */
#include "online/cloud_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/scripted_peer.h"
#include "common/url_opener_stub.h"
#include "online/cloud_client.h"
#include "online/cloud_wire.h"
#include "online/facebook_controller.h"
#include "shell/context.h"
#include "shell/headless_app.h"

namespace online {
namespace {

using nlohmann::json;
using test_util::ScriptedPeer;
using Step = ScriptedPeer::Step;

// Given to the device in start() and used by success() as the default, so a payload sealed for
// another id is one the controller has to refuse.
constexpr const char* kDevice = "unit-device";

// Keeps each list and counts the failures, so a test can tell one report from several.
class Scores : public ScoreListener {
  public:
    void onLoadScoreCompleted(const json& list) override { lists.push_back(list); }
    void onLoadScoreFailed() override { ++failures; }
    std::vector<json> lists;
    int failures = 0;
};

// A game's online side over a scripted peer of the server code, with a logged-in player.
class CloudControllerTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(h.ok); }

    void start(const std::string& host, engine::DeviceInfo info = {}) {
        shell::GameSettings settings;
        // The host has to be in the settings before the context is made from them; without one the
        // controller reports that it is not configured and sends nothing.
        settings.services.raw["cloudHost"] = host;
        info.deviceId = kDevice;
        context = std::make_unique<shell::Context>(*h.app, settings, info);
        context->preferences.loadPref();
        facebook = std::make_unique<FacebookController>(*context);
        facebook->load();
        // Filled in after load(), so these values stand whatever was loaded. The token, together
        // with an id other than "simulator", is what lets the record kinds send.
        facebook->facebookSettings = {
            {"access_token", "tok"}, {"id", "1001"}, {"name", "Ann"}, {"email", "a@b.c"}};
        cloud = std::make_unique<CloudController>(*context, *facebook);
        cloud->load();
    }
    void start() { start(peer.url()); }

    // A "Success" answer whose payload is sealed for `device`.
    std::string success(const std::string& payload, const std::string& device = kDevice) const {
        // The device id goes inside the seal, after a bar: success("true") seals true|unit-device.
        return json{{"state", "x"},
                    {"result", "Success"},
                    {"reason", *context->storage.encryptCon(payload + "|" + device)}}
            .dump();
    }
    // Unlike a successful payload, the reason of an error travels as plain text.
    static std::string failure(const std::string& reason) {
        return json{{"state", "x"}, {"result", "Error"}, {"reason", reason}}.dump();
    }

    // Frames until the controller has nothing outstanding (real time passes for the network).
    void settle() {
        // The limit turns an answer that never comes into a failed expectation instead of a test
        // that hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (cloud->outstanding() > 0 && std::chrono::steady_clock::now() < deadline) {
            h.app->runFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One more frame after the count has reached zero, for anything put off until the next
        // one.
        h.app->runFrame();
    }

    // The request records the peer received, opened.
    std::vector<json> sent() const {
        std::vector<json> out;
        for (const auto& request : peer.requests()) {
            const json envelope = json::parse(request.body, nullptr, false);
            auto plain = context->storage.decryptCon(envelope.value("data", ""));
            // Data that does not decipher adds a null record, so positions in the list still match
            // the peer's requests.
            out.push_back(plain ? json::parse(*plain, nullptr, false) : json());
        }
        return out;
    }

    // Reads the storage afresh each time, so it shows what was really saved and not a copy held by
    // the controller.
    std::optional<shell::Record> record(const char* name) const {
        return context->storage.loadTable(name);
    }

    shell_test::HeadlessApp h;
    ScriptedPeer peer;
    // Declared in the order in which they are built on one another, so the controller is destroyed
    // first and the context last.
    std::unique_ptr<shell::Context> context;
    std::unique_ptr<FacebookController> facebook;
    std::unique_ptr<CloudController> cloud;
};

TEST_F(CloudControllerTest, EveryKindSendsItsMembersInASignedEnvelope) {
    start();
    context->storage.saveTable({{"bounce", 2},
                                {"energy", 1},
                                {"gravity", 0},
                                {"point", 0},
                                {"power", 3},
                                {"spore", 0},
                                {"powerUpLeft", 4}},
                               "u");
    // Fractions, to show the rounding of an upload: 120.5 is sent as 121 and 33.4 as 33.
    context->storage.saveTable({{"highScoreX", 120.5}, {"highScoreY", 33.4}}, "a");
    Scores scores;
    // The whole saved state as it travels: seven upgrade values, two best scores and two
    // preferences.
    const std::set<std::string> records = {"bounce",     "energy", "gravity",     "point",
                                           "power",      "spore",  "powerUpLeft", "highScoreX",
                                           "highScoreY", "sound",  "tutorial"};
    auto with = [](std::set<std::string> a, const std::set<std::string>& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    struct Case {
        std::function<void()> call;
        std::set<std::string> members;
    };
    // The order counts: the checks below pick records by index, from 0 for the anonymous data to 8
    // for the invitation.
    const std::vector<Case> cases = {
        {[&] { cloud->sendAnonData(); }, {"device", "os"}},
        {[&] { cloud->updateDeviceLogin(); }, {"state", "token", "version", "deviceID", "random"}},
        {[&] { cloud->saveScore(140.25, 50); },
         with(records, {"state", "id", "name", "email", "token", "deviceID", "random", "version"})},
        {[&] { cloud->doPostScore(99, "hi", nullptr); },
         {"state", "id", "token", "version", "deviceID", "random", "score", "msg", "bonus"}},
        {[&] { cloud->getScoreFacebook(scores); },
         {"state", "userId", "deviceID", "token", "version"}},
        {[&] { cloud->getWorldScore(scores); },
         {"state", "userId", "deviceID", "token", "random", "version"}},
        {[&] { cloud->saveDataToServer({.text = "Uploading Data"}); },
         with(records, {"state", "id", "name", "email", "token", "version", "deviceID", "sync"})},
        {[&] { cloud->restoreDataFromServer({.text = "Restoring Data"}); },
         {"state", "id", "token", "deviceID", "version"}},
        {[&] {
             cloud->inviteFriends({.dataTable = {{"to", {"7"}}}, .total = 1});
         },
         {"state", "id", "token", "deviceID", "version", "dataJson", "totalData"}},
    };
    // All the requests are started before any frame runs, so none of them may depend on an earlier
    // one having finished.
    for (const Case& c : cases) c.call();
    settle();
    const std::vector<json> records_ = sent();
    ASSERT_EQ(records_.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        std::set<std::string> keys;
        for (const auto& [key, value] : records_[i].items()) keys.insert(key);
        // The sets must be equal, so a member too many fails just like one too few.
        EXPECT_EQ(keys, cases[i].members) << "case " << i;
    }
    EXPECT_EQ(records_[0]["os"], "Android");
    EXPECT_EQ(records_[2]["highScoreX"], 140.25);  // the arguments, unrounded
    EXPECT_EQ(records_[6]["highScoreX"], 121);     // the stored record, rounded half up
    EXPECT_EQ(records_[6]["highScoreY"], 33);
    EXPECT_EQ(records_[6]["bounce"], 2);
    EXPECT_EQ(records_[6]["sync"], false);
    // The call above passed no bonus, and the member is still sent, as 0.
    EXPECT_EQ(records_[3]["bonus"], 0);
    // The table goes as JSON text inside a string member and not as a nested object.
    EXPECT_EQ(records_[8]["dataJson"], R"({"to":["7"]})");
    EXPECT_EQ(records_[1]["version"], CloudController::kClientVersion);
    // The server's rules of the exchange are the game's: every kind and member type fits them.
    for (const json& record : records_) {
        // The anonymous data carries no state, so it has no kind to look up.
        if (record.contains("state")) {
            EXPECT_NE(std::find(std::begin(cloud_wire::kRequestKinds),
                                std::end(cloud_wire::kRequestKinds), record["state"]),
                      std::end(cloud_wire::kRequestKinds));
        }
        for (const auto& [name, value] : record.items()) {
            // A member without a rule ends the test, so a new one needs an entry in the wire rules
            // as well.
            const cloud_wire::MemberRule* rule = cloud_wire::memberRule(name);
            ASSERT_NE(rule, nullptr) << name;
            const bool fits = rule->type == cloud_wire::MemberType::text     ? value.is_string()
                              : rule->type == cloud_wire::MemberType::number ? value.is_number()
                                                                             : value.is_boolean();
            EXPECT_TRUE(fits) << name << " = " << value;
        }
    }

    // Each request is signed over its method, path, stamp and body.
    for (const auto& request : peer.requests()) {
        // Cuts out the text between "name: " and the next line break of the request head.
        auto header = [&](const std::string& name) {
            const size_t at = request.head.find(name + ": ");
            return request.head.substr(at + name.size() + 2,
                                       request.head.find("\r\n", at) - at - name.size() - 2);
        };
        EXPECT_TRUE(request.head.starts_with("POST /code/Tumblet "));
        EXPECT_EQ(header(cloud_wire::kKeyHeader), cloud_wire::kDefaultAppKey);
        // Computed again from the stamp and the body as they arrived, so a change to either after
        // signing would show as a mismatch.
        EXPECT_EQ(header(cloud_wire::kSignatureHeader),
                  cloud_wire::signature(cloud_wire::kDefaultSecretKey, "POST", "/code/Tumblet",
                                        header(cloud_wire::kTimeHeader), request.body));
    }
}

TEST_F(CloudControllerTest, WithoutATokenOrInTheSimulatorTheRecordKindsSendNothing) {
    start();
    // The first settings have no token. The second have one, but their id is "simulator", which
    // blocks sending all the same.
    for (json fb : {json::object(), json{{"access_token", "tok"}, {"id", "simulator"}}}) {
        facebook->facebookSettings = fb;
        const bool simulator = fb.contains("id");
        int called = 0;
        // The callback has to run even though nothing is sent, or a caller waiting for the upload
        // would never go on.
        cloud->saveDataToServer({.callFunction = [&] { ++called; }});
        EXPECT_EQ(called, 1) << "the upload ends at once";
        cloud->updateDeviceLogin();
        cloud->saveScore(1, 1);
        // Only the settings without a token are tried with these three calls.
        if (!simulator) {
            cloud->doPostScore(1, "m", nullptr);
            cloud->restoreDataFromServer({});
            cloud->inviteFriends({});
        }
        // Checked before any frame has run: a request that had been started would still be counted
        // here.
        EXPECT_EQ(cloud->outstanding(), 0u);
        EXPECT_FALSE(h.app->loading().shown());
    }
    // Off entirely: nothing is ever sent, and a score list fails at once.
    shell::GameSettings offline;
    shell::Context quiet(*h.app, offline, engine::DeviceInfo{});
    CloudController off(quiet, *facebook);
    off.load();
    EXPECT_FALSE(off.configured());
    Scores scores;
    off.getWorldScore(scores);
    // The failure is reported from inside the call, before a frame has run.
    EXPECT_EQ(scores.failures, 1);
    settle();
    // Covers the whole test, as the two refused rounds above shared this peer.
    EXPECT_TRUE(peer.requests().empty());
}

// A kind gets three attempts at most, and a notice is printed before each repetition, so three
// attempts give two notices. An upload is repeated after a dropped connection and after a 400 but
// not after a 500; the score post is not repeated after a 400 either.
TEST_F(CloudControllerTest, RetriesFollowTheKindsTableWithOneEnvelope) {
    const Step drop{Step::drop}, rejected{Step::answer, 400, R"({"message":"Bad Request"})"},
        other{Step::answer, 500, R"({"message":"Internal Server Error"})"};
    struct Case {
        const char* name;
        std::vector<Step> script;
        bool post;  // the score post, which retries transport failures only
        size_t attempts;
        int notices;
    };
    const std::vector<Case> cases = {
        {"two drops then an answer", {drop, drop}, false, 3, 2},
        {"three drops", {drop, drop, drop}, false, 3, 2},
        {"rejected three times", {rejected, rejected, rejected}, false, 3, 2},
        {"a server error", {other}, false, 1, 0},
        {"post: rejected", {rejected}, true, 1, 0},
        {"post: three drops", {drop, drop, drop}, true, 3, 2},
    };
    for (const Case& c : cases) {
        // A new peer for each case, so its requests count from zero. Once the script is used up it
        // answers 200 with an empty body, which is the answer that follows the two drops.
        ScriptedPeer flaky({Step::answer, 200, ""});
        for (const Step& s : c.script) flaky.push(s);
        start(flaky.url());
        ::testing::internal::CaptureStdout();
        int posted = 0;
        if (c.post) {
            cloud->doPostScore(5, "m", [&] { ++posted; });
        } else {
            cloud->saveDataToServer({.text = "Uploading Data"});
        }
        EXPECT_TRUE(h.app->loading().shown()) << c.name;
        // The score post shows the loading display without a caption.
        EXPECT_EQ(h.app->loading().caption(), c.post ? "" : "Uploading Data") << c.name;
        settle();
        const std::string out = ::testing::internal::GetCapturedStdout();
        const auto requests = flaky.requests();
        ASSERT_EQ(requests.size(), c.attempts) << c.name;
        // The body must be the same in each attempt. It contains a random member, so it has to be
        // built once and kept for the repetitions.
        for (const auto& r : requests) EXPECT_EQ(r.body, requests[0].body) << c.name;
        const std::string notice =
            c.post ? "attempting to publish score\n" : "attempting to save data\n";
        int notices = 0;
        // Moves on one character past each find, so that every notice is counted.
        for (size_t at = out.find(notice); at != std::string::npos; at = out.find(notice, at + 1))
            ++notices;
        EXPECT_EQ(notices, c.notices) << c.name << "\n" << out;
        // Holds for the empty 200 too: an answer with nothing in it is reported like a failure.
        EXPECT_NE(out.find("Message is : "), std::string::npos) << c.name;
        EXPECT_FALSE(h.app->loading().shown()) << c.name;
        // No script here holds a successful post, so the callback must stay silent in every case.
        EXPECT_EQ(posted, 0) << c.name;
        while (h.app->alerts().isOpen()) h.app->alerts().answer(1);
    }
    // A failed score list is told to its listener once, after the last attempt.
    ScriptedPeer down({Step::drop});
    // This peer has no script and drops by default, so all three attempts fail.
    start(down.url());
    Scores scores;
    ::testing::internal::CaptureStdout();
    cloud->getWorldScore(scores);
    settle();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(down.requests().size(), 3u);
    EXPECT_EQ(scores.failures, 1);
    // Score lists print a notice of their own before a repetition.
    EXPECT_NE(out.find("resend\n"), std::string::npos);
    // A dropped connection has no codes or details to report, and those fields are printed as the
    // word null.
    EXPECT_NE(out.find("Message is : Please check your network connection\nApp Error code is : "
                       "null\nHttp Error code is null\nDetail is : null\n"),
              std::string::npos);
}

TEST_F(CloudControllerTest, RestoresWriteTheServersValuesAndKeepWhatTheyLack) {
    start();
    // The local values are all 1, so a value taken from the server shows as a change, except
    // power, which is 1 on both sides.
    const json local = {{"bounce", 1}, {"energy", 1}, {"gravity", 1},    {"point", 1},
                        {"power", 1},  {"spore", 1},  {"powerUpLeft", 1}};
    struct Case {
        const char* name;
        std::function<std::string()> answer;
        std::function<void()> call;
        json upgrades, best;
    };
    // Lacks powerUpLeft and highScoreY on purpose: the restore has to merge, keeping the local 1
    // and 20, and must not replace whole tables.
    const json server = {{"bounce", 5}, {"energy", 4}, {"gravity", 3},     {"point", 2},
                         {"power", 1},  {"spore", 0},  {"highScoreX", 900}};
    json expectedUp = server;
    // The best score arrives in the same payload but belongs to table "a", so it must not turn up
    // among the upgrades.
    expectedUp.erase("highScoreX");
    expectedUp["powerUpLeft"] = 1;  // lacking in the payload: kept
    const json untouched = {{"highScoreX", 10}, {"highScoreY", 20}};
    const std::vector<Case> cases = {
        {"restore", [&] { return success(server.dump()); },
         [&] { cloud->restoreDataFromServer({.text = "Restoring Data"}); }, expectedUp,
         json{{"highScoreX", 900}, {"highScoreY", 20}}},
        {"upload with sync", [&] { return success(server.dump()); },
         [&] { cloud->saveDataToServer({.sync = true}); }, expectedUp,
         json{{"highScoreX", 900}, {"highScoreY", 20}}},
        {"another device's payload", [&] { return success(server.dump(), "other-device"); },
         [&] { cloud->restoreDataFromServer({}); }, local, untouched},
        {"a payload that is not JSON", [&] { return success("{nope"); },
         [&] { cloud->restoreDataFromServer({}); }, local, untouched},
        {"an empty answer", [] { return std::string(); }, [&] { cloud->restoreDataFromServer({}); },
         local, untouched},
        {"a reason that does not decipher",
         [] {
             return json{{"state", "x"}, {"result", "Success"}, {"reason", "no!"}}.dump();
         },
         [&] { cloud->restoreDataFromServer({}); }, local, untouched},
    };
    for (const Case& c : cases) {
        // Both tables are put back before each case, so that values restored by one cannot hide a
        // failure in the next.
        context->storage.saveTable(local, "u");
        context->storage.saveTable(untouched, "a");
        peer.push({Step::answer, 200, c.answer()});
        ::testing::internal::CaptureStdout();
        c.call();
        settle();
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(record("u"), c.upgrades) << c.name;
        EXPECT_EQ(record("a"), c.best) << c.name;
        // A payload that cannot be used is dropped without an alert, and both tables stay as they
        // were.
        EXPECT_FALSE(h.app->alerts().isOpen()) << c.name;
        EXPECT_FALSE(h.app->loading().shown()) << c.name;
    }
    // Without sync the upload calls back; with it, it does not.
    int called = 0;
    // The peer gives its answers in the order they were queued, so each is queued just before the
    // call it belongs to.
    peer.push({Step::answer, 200, success("true")});
    cloud->saveDataToServer({.sync = false, .callFunction = [&] { ++called; }});
    peer.push({Step::answer, 200, success(server.dump())});
    cloud->saveDataToServer({.sync = true, .callFunction = [&] { ++called; }});
    settle();
    // Both uploads were given the callback and both succeeded; the 1 comes from the one without
    // sync.
    EXPECT_EQ(called, 1);
}

TEST_F(CloudControllerTest, ARestoreLeavesThePreferencesAlone) {
    // A player who has been through the tutorial does not get it back from an old backup.
    start();
    // Both values are the opposite of those in the payload, so a restore that touched the
    // preferences could not go unnoticed.
    context->preferences.settings = {{"sound", false}, {"tutorial", false}};
    context->preferences.savePref();
    peer.push({Step::answer, 200,
               success(json{{"bounce", 2}, {"sound", true}, {"tutorial", true}}.dump())});
    ::testing::internal::CaptureStdout();
    cloud->restoreDataFromServer({});
    settle();
    ::testing::internal::GetCapturedStdout();
    // Shows that the restore did happen; without this, unchanged preferences would prove nothing.
    EXPECT_EQ(record("u").value_or(json()).value("bounce", 0), 2);
    const json kept = {{"sound", false}, {"tutorial", false}};
    EXPECT_EQ(record("pref"), kept);
    // The copy in memory is checked as well as the saved one, since a later save would write it
    // out.
    EXPECT_EQ(context->preferences.settings, kept);
}

TEST_F(CloudControllerTest, ScorePostsAndRewardsCreditTheUpgradePoints) {
    start();
    context->storage.saveTable({{"bounce", 2}, {"powerUpLeft", 3}}, "u");
    int posted = 0;
    peer.push({Step::answer, 200, success("true")});
    // The last argument is the number of points to credit once the post is confirmed.
    cloud->doPostScore(
        50, "m", [&] { ++posted; }, 4);
    settle();
    EXPECT_EQ(posted, 1);
    // 3 saved points and the bonus of 4.
    EXPECT_EQ(record("u")->value("powerUpLeft", 0), 7);
    ASSERT_EQ(h.app->alerts().open().size(), 1u);
    EXPECT_EQ(h.app->alerts().open()[0].message, "Your Score has been posted to Facebook");
    h.app->alerts().answer(1);

    // Anything but "true": the alert, and nothing more.
    peer.push({Step::answer, 200, success("false")});
    cloud->doPostScore(
        50, "m", [&] { ++posted; }, 4);
    settle();
    EXPECT_EQ(posted, 1);
    // Still 7: the second bonus of 4 is not credited, because the answer was not "true".
    EXPECT_EQ(record("u")->value("powerUpLeft", 0), 7);
    h.app->alerts().answer(1);

    std::vector<std::string> rewards;
    // The reward comes from the answer, whereas the bonus of a post comes from the caller.
    peer.push({Step::answer, 200, success(R"({"type":"meteor","reward":5})")});
    ::testing::internal::CaptureStdout();
    cloud->inviteFriends({.callFunction = [&](const std::string& r) { rewards.push_back(r); }});
    settle();
    ::testing::internal::GetCapturedStdout();
    // The callback receives the amount as text with its sign, ready to be shown.
    EXPECT_EQ(rewards, std::vector<std::string>{"+5"});
    // 7 points from before and the reward of 5.
    EXPECT_EQ(record("u")->value("powerUpLeft", 0), 12);
    // The crediting rewrites table "u", and the other values in it have to survive.
    EXPECT_EQ(record("u")->value("bounce", 0), 2);

    // An empty answer: each kind's failure alert.
    for (bool post : {true, false}) {
        // An empty body with status 200 is not a transport failure, so it is not repeated and
        // leads straight to the alert.
        peer.push({Step::answer, 200, ""});
        ::testing::internal::CaptureStdout();
        if (post) {
            cloud->doPostScore(1, "m", nullptr);
        } else {
            cloud->inviteFriends({});
        }
        settle();
        ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(h.app->alerts().open().size(), 1u);
        EXPECT_EQ(h.app->alerts().open()[0].message,
                  post ? "Failed post your Score" : "Please Try Again");
        // Closes the alert, or the next round would find two open.
        h.app->alerts().answer(1);
    }
}

TEST_F(CloudControllerTest, ScoreListsReachALiveListenerOnly) {
    start();
    Scores scores;
    peer.push({Step::answer, 200, success(R"([{"rank":1,"name":"Ann","score":10}])")});
    cloud->getWorldScore(scores);
    EXPECT_TRUE(h.app->loading().shown());
    settle();
    ASSERT_EQ(scores.lists.size(), 1u);
    EXPECT_EQ(scores.lists[0][0]["name"], "Ann");
    EXPECT_FALSE(h.app->loading().shown());

    // The answer itself is a success, but its payload opens to nothing, and the listener hears of
    // a failure instead of an empty list.
    peer.push({Step::answer, 200, success("")});
    cloud->getScoreFacebook(scores);
    settle();
    EXPECT_EQ(scores.failures, 1) << "an empty payload";

    auto gone = std::make_unique<Scores>();
    peer.push({Step::answer, 200, success("[]")});
    cloud->getWorldScore(*gone);
    // Destroyed before a frame has run, so the answer surely arrives after the listener's end.
    gone.reset();
    settle();  // no call into the destroyed listener (ASan would tell)
}

// An order from the server only opens an alert at first. Its action, a store page or a reset, and
// the end of the game both wait for the player's answer.
TEST_F(CloudControllerTest, ErrorOrdersAlertThenActThenEndTheGame) {
    struct Case {
        const char* name;
        std::string reason;
        bool apple;
        const char* title;
        std::string opened;
        bool reset;
    };
    // Both links are sent to every device, and the game picks the one for its platform.
    const std::string links =
        R"({"apple":"https://store.example/apple","google":"https://store.example/google"})";
    const std::vector<Case> cases = {
        {"update, Android", "updateVersion|" + links, false, "New Version",
         "1:https://store.example/google", false},
        {"update, Apple", "updateVersion|" + links, true, "New Version",
         "1:https://store.example/apple", false},
        {"update to a non-web link", R"(updateVersion|{"google":"file:///etc/passwd"})", false,
         "New Version", "", false},
        {"invalid token", "invalid token", false, "Invalid Request", "", true},
    };
    for (const Case& c : cases) {
        shell_test::HeadlessApp fresh;
        ASSERT_TRUE(fresh.ok);
        // An exit request stays with its app, so each case needs a new one. Swapping it into the
        // fixture lets start() and settle() work on it unchanged.
        std::swap(h.app, fresh.app);
        engine::DeviceInfo info;
        // The model name is what makes the game choose the Apple link; the default device gets the
        // other.
        if (c.apple) info.model = "iPhone7,2";
        start(peer.url(), info);
        context->storage.saveTable({{"bounce", 3}}, "u");
        context->storage.saveTable({{"highScoreX", 3}, {"highScoreY", 3}}, "a");
        peer.push({Step::answer, 200, failure(c.reason)});
        cloud->saveDataToServer({.text = "Uploading Data"});
        settle();
        ASSERT_EQ(h.app->alerts().open().size(), 1u) << c.name;
        EXPECT_EQ(h.app->alerts().open()[0].title, c.title) << c.name;
        // The game must not end while the alert is still open.
        EXPECT_FALSE(h.app->exitRequested()) << c.name;
        test_util::UrlOpenerStub opener(fresh.dir.path());
        // The stub has to be in place before the alert is answered, since the answer starts the
        // opener.
        h.app->urlOpener().setCommand(opener.program().string());
        h.app->alerts().answer(1);
        // The opener runs as a process of its own, so its record is read only after it has ended,
        // or after 5000 frames at the latest.
        for (int i = 0; i < 5000 && h.app->urlOpener().running() > 0; ++i) {
            h.app->runFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto calls = opener.calls();
        // For the file link the record is empty: the alert and the end of the game come as usual,
        // but nothing is opened.
        EXPECT_EQ(calls.empty() ? "" : calls[0], c.opened) << c.name;
        EXPECT_LE(calls.size(), 1u) << c.name;
        EXPECT_TRUE(h.app->exitRequested()) << c.name;
        // A reset leaves an empty table. A missing one compares unequal to an empty object, so
        // this tells the two apart.
        EXPECT_EQ(record("u") == json::object(), c.reset) << c.name;
        EXPECT_EQ(record("b") == json::object(), c.reset) << c.name;
        if (c.reset) {
            EXPECT_EQ(facebook->facebookSettings, json::object());
        }
        // Taken down in the reverse order of building, while the app they were built on is still
        // in place.
        cloud.reset();
        facebook.reset();
        context.reset();
        // Gives the fixture its own app back, and the case's app goes with fresh at the end of the
        // round.
        std::swap(h.app, fresh.app);
    }
}

TEST(CloudPayload, OpensOnlyAPayloadBoundToThisDevice) {
    struct Case {
        std::optional<std::string> plain;
        std::string payload;
    };
    // The text must name the device, or the result is empty. After that each "|dev" is cut out
    // wherever it stands, not only at the end: x|devy|dev loses two and gives xy.
    const std::vector<Case> cases = {
        {"true|dev", "true"}, {R"({"a":1}|dev)", R"({"a":1})"},
        {"true|other", ""},   {std::nullopt, ""},
        {"dev", "dev"},  // names the device, but without the binding nothing is cut
        {"x|devy|dev", "xy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CloudController::openPayload(c.plain, "dev"), c.payload)
            << c.plain.value_or("(nothing)");
    }
}

TEST(CloudClientAnswers, MapToTheSuccessOrTheFailureCallback) {
    // ok tells whether an HTTP answer came at all, whatever its status: a 503 has ok true, and
    // only a failed connection has it false.
    auto response = [](bool ok, long status, std::string body) {
        engine::HttpResponse r;
        r.ok = ok;
        r.status = status;
        r.body = std::move(body);
        return r;
    };
    // What an empty body or an empty object turns into: a record with result Error that still
    // takes the success path, because the server did answer.
    const json empty = {{"state", "all"}, {"result", "Error"}, {"reason", "no message"}};
    struct Case {
        engine::HttpResponse answer;
        std::optional<json> success;
        CloudFailure failure;
    };
    // A 200 needs an object with a state, or it becomes Bad Response. For other statuses the
    // answer's own message, code and details are used where it has them; otherwise the message
    // follows the status, Bad Request for 404 and Server Error for 503, and the rest becomes the
    // word null.
    const std::vector<Case> cases = {
        {response(false, 0, ""), {}, {"Please check your network connection"}},
        {response(true, 200, ""), empty, {}},
        {response(true, 200, " {} \n"), empty, {}},
        {response(true, 200, R"({"state":"s","result":"Success"})"),
         json{{"state", "s"}, {"result", "Success"}},
         {}},
        {response(true, 200, "<html>"),
         {},
         {"Bad Response", "null", "200", "the answer has no state"}},
        {response(true, 200, "[1]"),
         {},
         {"Bad Response", "null", "200", "the answer has no state"}},
        {response(true, 400, R"({"message":"Bad Request","code":"envelope","details":"d"})"),
         {},
         {"Bad Request", "envelope", "400", "d"}},
        {response(true, 404, "not json"), {}, {"Bad Request", "null", "404", "null"}},
        {response(true, 503, ""), {}, {"Server Error", "null", "503", "null"}},
        // Nested far deeper than any stack holds copies of: refused, not copied.
        {response(
             true, 200,
             R"({"state":"s","deep":)" + std::string(300000, '[') + std::string(300000, ']') + "}"),
         {},
         {"Bad Response", "null", "200", "the answer has no state"}},
    };
    for (const Case& c : cases) {
        // Cut to 60 characters, as one of the bodies is more than 600000 long.
        SCOPED_TRACE(c.answer.body.substr(0, 60));
        auto outcome = CloudClient::interpret(c.answer);
        if (c.success) {
            ASSERT_TRUE(std::holds_alternative<json>(outcome));
            EXPECT_EQ(std::get<json>(outcome), *c.success);
        } else {
            ASSERT_TRUE(std::holds_alternative<CloudFailure>(outcome));
            const auto& f = std::get<CloudFailure>(outcome);
            EXPECT_EQ(f.message, c.failure.message);
            EXPECT_EQ(f.appErrorCode, c.failure.appErrorCode);
            EXPECT_EQ(f.httpErrorCode, c.failure.httpErrorCode);
            EXPECT_EQ(f.details, c.failure.details);
        }
    }
}

TEST(CloudClientAnswers, ATimeOutAHugeAnswerAndARefusedConnectionAreNetworkFailures) {
    shell_test::HeadlessApp h;
    ASSERT_TRUE(h.ok);
    ScriptedPeer hanging({Step::hang});
    // Ten bytes over the limit, so the client has to give up on an answer that is otherwise in
    // order.
    ScriptedPeer huge({Step::answer, 200, std::string(cloud_wire::kMaxAnswerBytes + 10, 'x')});
    int closedPort = 0;
    {
        // Lives only long enough to be given a port. Once it is gone nobody listens there, and a
        // connection to it is refused.
        ScriptedPeer closed;
        closedPort = closed.port();
    }
    std::vector<std::string> messages;
    std::vector<std::unique_ptr<CloudClient>> clients;
    ::testing::internal::CaptureStderr();
    for (const std::string& url :
         {hanging.url(), huge.url(), "http://127.0.0.1:" + std::to_string(closedPort)}) {
        clients.push_back(std::make_unique<CloudClient>(
            h.app->http(), CloudClientConfig{.baseAddress = url,
                                             .appKey = cloud_wire::kDefaultAppKey,
                                             .secretKey = cloud_wire::kDefaultSecretKey,
                                             .timeoutMs = 300}));
        // No success callback is given, as none of the three calls can succeed.
        clients.back()->run("Tumblet", {{"data", "x"}}, nullptr,
                            [&](const CloudFailure& f) { messages.push_back(f.message); });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (messages.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        h.app->runFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The three may fail in any order, since the expected texts are equal.
    EXPECT_EQ(messages, std::vector<std::string>(3, CloudFailure::kNetworkMessage));
    // The failure record is the same for all three; standard error tells them apart.
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::istringstream lines(err);
    int failureLines = 0;
    for (std::string line; std::getline(lines, line);) {
        // Adds 1 for each line with this beginning, so other output on standard error does not
        // disturb the count.
        failureLines += line.starts_with("tumblet: the cloud request /code/Tumblet failed: ");
    }
    EXPECT_EQ(failureLines, 3) << err;
    // The first letter of "onnect" is left out so that it matches with a capital or a small c.
    for (const char* cause : {"timed out", "answer larger than 1048576 bytes", "onnect"}) {
        EXPECT_NE(err.find(cause), std::string::npos) << cause << " in " << err;
    }

    // A client that goes with a call outstanding never calls back.
    bool called = false;
    // The first client talks to the peer that never answers, so the call is still open when the
    // clients are destroyed.
    clients[0]->run(
        "Tumblet", {{"data", "x"}}, [&](const json&) { called = true; },
        [&](const CloudFailure&) { called = true; });
    clients.clear();
    // Gives a callback that was wrongly kept the chance to run before the check.
    for (int i = 0; i < 20; ++i) h.app->runFrame();
    EXPECT_FALSE(called);
}

TEST(CloudClientAnswers, ABaseAddressWithAPathIsSignedWithTheWholePath) {
    shell_test::HeadlessApp h;
    ASSERT_TRUE(h.ok);
    ScriptedPeer peer({Step::answer, 200, R"({"state":"s"})"});
    int answers = 0;
    {
        // The two slashes at the end of the address must vanish: the path becomes
        // /games/tumblet/code/Tumblet. The clock is fixed so that the test knows the stamp and can
        // compute the signature itself.
        CloudClient client(h.app->http(), {.baseAddress = peer.url() + "/games/tumblet//",
                                           .appKey = cloud_wire::kDefaultAppKey,
                                           .secretKey = cloud_wire::kDefaultSecretKey,
                                           .now = [] { return int64_t{1700000000}; }});
        client.run(
            "Tumblet", {{"data", "x"}}, [&](const json&) { ++answers; }, nullptr);
        for (int i = 0; i < 5000 && answers == 0; ++i) {
            h.app->runFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_EQ(answers, 1);
    const auto request = peer.requests().at(0);
    EXPECT_TRUE(request.head.starts_with("POST /games/tumblet/code/Tumblet ")) << request.head;
    // Signed over the full path; a signature over /code/Tumblet alone would differ, and the header
    // would not be found.
    const std::string expected =
        std::string(cloud_wire::kSignatureHeader) + ": " +
        cloud_wire::signature(cloud_wire::kDefaultSecretKey, "POST", "/games/tumblet/code/Tumblet",
                              "1700000000", request.body);
    EXPECT_NE(request.head.find(expected), std::string::npos) << request.head;
}

TEST(CloudBaseAddress, PlainHttpServesThisMachineOnly) {
    struct Case {
        const char* address;
        bool usable;
    };
    // Plain http is accepted for loopback hosts only, and the host is compared whole, so
    // 127.0.0.1.example.com does not pass for 127.0.0.1. A port and a path are allowed; a user
    // name, a query, a missing host and a missing scheme are not.
    const std::vector<Case> cases = {
        {"https://cloud.example.com", true},
        {"https://cloud.example.com:8443/tumblet/", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost:8080", true},
        {"http://[::1]:8080", true},
        {"http://cloud.example.com", false},
        {"http://127.0.0.1.example.com", false},
        {"ftp://cloud.example.com", false},
        {"https://", false},
        {"https://user@cloud.example.com", false},
        {"https://cloud.example.com/?x=1", false},
        {"cloud.example.com", false},
    };
    for (const Case& c : cases) {
        // The function returns a problem, or nothing for a usable address, hence the negation.
        EXPECT_EQ(!cloud_wire::baseAddressProblem(c.address), c.usable) << c.address;
    }
}

}  // namespace
}  // namespace online
