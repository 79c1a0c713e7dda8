// facebookController over the real client, against the loopback Graph peer and a browser that
// answers the login dialog.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "online/facebook_controller.h"
#include "online/facebook_peer.h"
#include "shell/context.h"
#include "shell/headless_app.h"

namespace online {
namespace {

using nlohmann::json;
using online_test::FacebookPeer;
using online_test::kAppId;
using online_test::kToken;
using online_test::runUntil;

// The peer comes first, so that the game (and its kept-alive connections) goes before it.
struct LoginFixture {
    // The answer is bound into the opener when the fixture is built, so a test has to choose it
    // here. The peer's profile is read only when GET /me comes in, so a test may still change that
    // one afterwards.
    explicit LoginFixture(FacebookPeer::Answer answer = FacebookPeer::Answer::agree,
                          std::string appId = kAppId) {
        shell::GameSettings settings;
        settings.services.facebookAppId = appId;
        // Both addresses lead to the peer: its server answers the token and profile requests, and
        // its opener recognises the login dialog by its path. With either key left out, the
        // defaults would point to the public Facebook hosts.
        settings.services.raw = {{"facebookGraphBase", peer.base()},
                                 {"facebookDialogBase", peer.base()}};
        engine::DeviceInfo device;
        device.deviceId = "device-1";
        context = std::make_unique<shell::Context>(*h.app, settings, device);
        facebook = std::make_unique<FacebookController>(*context, peer.browser(answer));
    }
    // Captures this fixture, so it must not outlive it. Events are appended in the order they
    // arrive, which is what lets the tests address them by index.
    FacebookListener listener() {
        return [this](const json& e) { events.push_back(e); };
    }
    // Reads the storage and not the controller's memory, so a test can tell what was saved from
    // what is merely held. No value means the table was never written, which differs from a table
    // that is there but empty.
    std::optional<shell::Record> stored(const char* name) const {
        return context->storage.loadTable(name);
    }
    // The count is the total since the fixture was built, not the number of new events: waitFor(2)
    // after one event waits for one more. It gives false when the time bound of runUntil passes
    // first.
    bool waitFor(size_t count) {
        return runUntil(*h.app, [this, count] { return events.size() >= count; });
    }

    FacebookPeer peer;
    shell_test::HeadlessApp h;
    // The controller is built on this context and the context on the app of h, so the declaration
    // order matters: destruction runs backwards and takes the controller first, then the context,
    // then the app.
    std::unique_ptr<shell::Context> context;
    std::unique_ptr<FacebookController> facebook;
    std::vector<json> events;
};

TEST(FacebookLogin, ABrowserLoginStoresTheProfileWithTheTokenBeforeIt) {
    LoginFixture f;
    f.facebook->load();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Starts as false, so that true at the end proves the callback ran and reported success.
    bool stored = false;
    f.facebook->doLoginGetToken(f.listener(), [&stored](bool ok) { stored = ok; });
    // The kind is set within the call itself, before a frame has run.
    EXPECT_EQ(f.facebook->pendingRequest, FacebookController::kLoginGetToken);
    // The result is kept and asserted only after both captures have ended: a failing ASSERT_TRUE
    // returns from the test at once and would leave the output captured.
    const bool answered = f.waitFor(2);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answered);

    // The menu hears the login, then the profile answer.
    EXPECT_EQ(f.events[0]["phase"], "login");
    EXPECT_EQ(f.events[1]["type"], "request");
    EXPECT_EQ(f.events[1]["isError"], false);
    EXPECT_TRUE(f.facebook->isLogin);
    EXPECT_TRUE(stored);
    // The order is forced by the protocol: the peer refuses /me without the token that the first
    // request returns.
    EXPECT_EQ(f.peer.requests(), (std::vector<std::string>{"GET /oauth/access_token", "GET /me"}));

    auto b = f.stored("b");
    ASSERT_TRUE(b);
    EXPECT_EQ((*b)["access_token"], kToken);
    // The stored expiration is a point in time, not a duration: the 5183944 seconds the peer sends
    // are added to the current time. The 60 seconds of tolerance cover the clock moving on between
    // the login and this check.
    EXPECT_NEAR((*b)["expiration"].get<double>(), std::time(nullptr) + 5183944.0, 60);
    EXPECT_EQ((*b)["id"], "10001");
    EXPECT_EQ((*b)["name"], "Ann Example");
    EXPECT_EQ((*b)["email"], "ann@example.com");
    EXPECT_EQ((*b)["gender"], "female");
    EXPECT_EQ((*b)["timezone"], 7);
    EXPECT_EQ(*b, f.facebook->facebookSettings);

    // Standard output is compared as a whole, whereas the error stream may hold other text as long
    // as the token isn't in it.
    EXPECT_EQ(out, "true\n");
    EXPECT_EQ(out.find(kToken), std::string::npos);
    EXPECT_EQ(err.find(kToken), std::string::npos);
}

// The three answers fail in different ways: a state that doesn't match, a redirect without a code,
// and an error from the dialog. The last block is a login that works but whose profile lacks the
// id.
TEST(FacebookLogin, AFailedLoginStoresNothingAndAProfileWithoutIdChangesNothing) {
    for (auto answer : {FacebookPeer::Answer::wrongState, FacebookPeer::Answer::noCode,
                        FacebookPeer::Answer::deny}) {
        LoginFixture f(answer);
        f.facebook->load();
        // Starts as true here, so that false proves the callback was called with a failure and not
        // just left out.
        bool stored = true;
        f.facebook->doLoginGetToken(f.listener(), [&stored](bool ok) { stored = ok; });
        ASSERT_TRUE(f.waitFor(1));
        EXPECT_NE(f.events[0]["phase"], "login");
        EXPECT_FALSE(f.facebook->isLogin);
        EXPECT_FALSE(stored);
        // There must be no table at all, not even an empty one.
        EXPECT_FALSE(f.stored("b"));
        EXPECT_FALSE(f.facebook->facebookSettings.contains("access_token"));
    }
    {
        LoginFixture f;
        // Replaced before the login starts, while no request can be reading it: the server thread
        // takes the peer's mutex for the profile, but this assignment does not.
        f.peer.profile = {{"name", "No Id"}};
        f.facebook->load();
        f.facebook->doLoginGetToken(f.listener());
        ASSERT_TRUE(f.waitFor(2));
        EXPECT_FALSE(f.stored("b"));
        // The token of the login is kept in memory all the same.
        EXPECT_EQ(f.facebook->facebookSettings["access_token"], kToken);
        // A profile without an id is dropped whole; its name isn't merged into the settings
        // either.
        EXPECT_FALSE(f.facebook->facebookSettings.contains("name"));
    }
}

TEST(FacebookLogin, AnEmptyApplicationIdFailsAtOnceAndSendsNothing) {
    LoginFixture f(FacebookPeer::Answer::agree, "");
    f.facebook->load();
    f.facebook->doLoginGetToken(f.listener());
    f.facebook->publishInstall();
    // One frame is enough, since this failure waits for no answer from the network. The exact
    // count of one event also shows that publishInstall reports nothing to the listener.
    f.h.app->runFrame();
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0]["phase"], "loginFailed");
    EXPECT_TRUE(f.peer.openedUrls().empty());
    // Lets the app's clock run on by 1000 before looking again, so that a request sent late would
    // still be caught.
    f.h.runUntil(f.h.app->nowMs() + 1000);
    EXPECT_TRUE(f.peer.requests().empty());
}

TEST(FacebookLogin, LogoutEmptiesTheUpgradeBestResultAndFacebookRecords) {
    LoginFixture f;
    // The three records are filled first, so that finding them empty later proves the logout
    // cleared them. The expiration of 9e9 lies far in the future, which lets the automatic login
    // accept the token.
    ASSERT_TRUE(f.context->storage.saveTable({{"bounce", 3}, {"powerUpLeft", 9}}, "u"));
    ASSERT_TRUE(f.context->storage.saveTable({{"highScoreX", 500}, {"highScoreY", 80}}, "a"));
    ASSERT_TRUE(f.context->storage.saveTable(
        {{"id", "10001"}, {"access_token", "old"}, {"expiration", 9e9}}, "b"));
    f.facebook->load();
    f.facebook->doLoginAuto(f.listener());
    ASSERT_TRUE(f.waitFor(1));
    ASSERT_TRUE(f.facebook->isLogin);

    f.facebook->doLogout();
    EXPECT_EQ(f.facebook->pendingRequest, FacebookController::kLogout);
    // Checked before another frame runs: the records are emptied inside doLogout, while the logout
    // event comes later. The tables stay in the storage as empty ones, hence the check for a value
    // first.
    for (const char* name : {"u", "a", "b"}) {
        ASSERT_TRUE(f.stored(name)) << name;
        EXPECT_TRUE(f.stored(name)->empty()) << name;
    }
    EXPECT_TRUE(f.facebook->facebookSettings.empty());
    ASSERT_TRUE(f.waitFor(2));
    EXPECT_EQ(f.events[1]["phase"], "logout");
    EXPECT_FALSE(f.facebook->isLogin);

    // The session went with the record: a login without the browser fails now.
    f.facebook->doLoginAuto();
    // The call before this passed no listener, yet the third event lands in the same list: leaving
    // the argument out keeps the listener that was set earlier.
    ASSERT_TRUE(f.waitFor(3));
    EXPECT_EQ(f.events[2]["phase"], "loginFailed");
}

TEST(FacebookLogin, TheAutomaticLoginUsesTheStoredTokenAndNeverTheBrowser) {
    const double now = static_cast<double>(std::time(nullptr));
    {
        LoginFixture f;
        const shell::Record b = {
            {"id", "10001"}, {"access_token", "stored"}, {"expiration", now + 3600}};
        ASSERT_TRUE(f.context->storage.saveTable(b, "b"));
        f.facebook->load();
        f.facebook->doLoginAuto(f.listener());
        EXPECT_EQ(f.facebook->pendingRequest, FacebookController::kLoginAuto);
        ASSERT_TRUE(f.waitFor(1));
        EXPECT_EQ(f.events[0]["phase"], "login");
        EXPECT_TRUE(f.facebook->isLogin);
        // No profile is asked for and the file keeps what it had.
        EXPECT_EQ(*f.stored("b"), b);

        // While logged in, a new menu's call starts nothing but takes over the listener.
        std::vector<json> later;
        f.facebook->getScoreFromFacebook([](const json&) {});
        f.facebook->doLoginAuto([&later](const json& e) { later.push_back(e); });
        // The score request was the latest kind, and the login call that started nothing must not
        // put its own kind in its place.
        EXPECT_EQ(f.facebook->pendingRequest, FacebookController::kScores);
        f.facebook->doLogout();
        // Two further events have to reach the new listener, and the old list must stay at one.
        ASSERT_TRUE(runUntil(*f.h.app, [&later] { return later.size() >= 2; }));
        EXPECT_EQ(f.events.size(), 1u);
        EXPECT_TRUE(f.peer.openedUrls().empty());
    }
    {
        LoginFixture f;
        // The token ran out 60 seconds ago, where the block above had an hour left. An expired one
        // fails the login without falling back to the browser.
        ASSERT_TRUE(f.context->storage.saveTable(
            {{"id", "10001"}, {"access_token", "stored"}, {"expiration", now - 60}}, "b"));
        f.facebook->load();
        f.facebook->doLoginAuto(f.listener());
        ASSERT_TRUE(f.waitFor(1));
        EXPECT_EQ(f.events[0]["phase"], "loginFailed");
        EXPECT_FALSE(f.facebook->isLogin);
        EXPECT_TRUE(f.peer.openedUrls().empty());
    }
}

// An event that finds no listener (the menu went for a run) still updates the records.
TEST(FacebookLogin, WithoutAListenerTheLoginStillReachesTheRecords) {
    LoginFixture f;
    f.facebook->load();
    f.facebook->doLoginGetToken(f.listener());
    // Cleared before the first frame, so not even the login event gets through. That is why the
    // wait below looks at the stored table and not at a count of events.
    f.facebook->clearCustomListener();
    ASSERT_TRUE(runUntil(*f.h.app, [&f] { return f.stored("b").has_value(); }));
    EXPECT_EQ((*f.stored("b"))["id"], "10001");
    EXPECT_TRUE(f.facebook->isLogin);
    EXPECT_TRUE(f.events.empty());
}

// Answers are matched to the latest kind asked for, not to the request that caused them.
TEST(FacebookLogin, TheLatestKindDecidesHowTheNextAnswerIsRead) {
    LoginFixture f;
    f.facebook->load();
    f.facebook->doLoginAuto(f.listener());
    std::vector<json> lists;
    // No token is stored, so the login can't succeed, but the peer's score route checks no token
    // and answers anyway.
    f.facebook->getScoreFromFacebook([&lists](const json& list) { lists.push_back(list); });
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(f.waitFor(2));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]["data"][0]["score"], 42);
    EXPECT_NE(printed.find("\"score\":42"), std::string::npos);

    bool hidden = false;
    // The post follows at once and becomes the latest kind before the list's answer is in. Both
    // answers are then read as post results: two alerts open and the list callback stays silent.
    f.facebook->getScoreFromFacebook([&lists](const json& list) { lists.push_back(list); });
    f.facebook->doPostScoreOld(1234, "Beat that", [&hidden] { hidden = true; });
    EXPECT_TRUE(f.h.app->loading().shown());
    EXPECT_EQ(f.facebook->pendingPost["description"], "I just scored 1234 points in Tumblet");
    EXPECT_EQ(f.facebook->pendingPost["caption"], "New Score");
    // The actions are JSON text inside a JSON value, so they need a parse of their own.
    EXPECT_EQ(json::parse(f.facebook->pendingPost["actions"].get<std::string>())["name"],
              "Download");
    ASSERT_TRUE(f.waitFor(4));
    EXPECT_FALSE(f.h.app->loading().shown());
    EXPECT_EQ(lists.size(), 1u) << "the score list's answer counts as the post's";
    const auto& open = f.h.app->alerts().open();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].title, "New Score");
    EXPECT_EQ(open[0].message, "Your Score has been posted to Facebook");
    f.h.app->alerts().answer(1);
    EXPECT_TRUE(hidden);
    // Reset so that a second call of the callback would show when the other alert is answered.
    hidden = false;
    f.h.app->alerts().answer(1);
    EXPECT_FALSE(hidden) << "the scene is forgotten once told";
}

TEST(FacebookLogin, TheInvitationOpensTheRequestsDialogAndPrintsItsResult) {
    LoginFixture f;
    f.facebook->load();
    ::testing::internal::CaptureStdout();
    f.facebook->doInvite();
    // The peer's opener returns at once for this dialog and starts no browser thread, so a single
    // frame brings the result.
    f.h.app->runFrame();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const auto opened = f.peer.openedUrls();
    ASSERT_EQ(opened.size(), 1u);
    std::map<std::string, std::string> query;
    for (auto& [k, v] : parseQuery(opened[0].substr(opened[0].find('?') + 1))) query[k] = v;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(opened[0].rfind(f.peer.base() + "/dialog/apprequests?", 0), 0u);
    EXPECT_EQ(query["app_id"], kAppId);
    EXPECT_EQ(query["title"], "Tumblet");
    EXPECT_EQ(query["message"], "You should download this game!");
    EXPECT_EQ(query["redirect_uri"], f.facebook->config().gamePage);
    EXPECT_EQ(printed,
              "event type:dialog\nevent name:fbconnect\nevent data:apprequests\n"
              "event response: opened in the browser\n");
}

TEST(FacebookConfig, SettingsKeysReplaceTheDefaultsWhenTheyAreUsable) {
    const FacebookConfig defaults = facebookConfigFor(json::object());
    EXPECT_EQ(defaults.permissions, "publish_actions, email,user_friends");
    EXPECT_EQ(defaults.client.graphBase, "https://graph.facebook.com");
    EXPECT_EQ(defaults.client.dialogBase, "https://www.facebook.com");
    EXPECT_EQ(defaults.client.redirectPort, 0);

    const FacebookConfig set = facebookConfigFor({{"facebookPermissions", "email,user_friends"},
                                                  {"facebookRedirectPort", 8123},
                                                  {"facebookGraphBase", "https://g.example/v19.0"},
                                                  {"facebookClientToken", "ct"}});
    EXPECT_EQ(set.permissions, "email,user_friends");
    EXPECT_EQ(set.client.redirectPort, 8123);
    EXPECT_EQ(set.client.graphBase, "https://g.example/v19.0");
    EXPECT_EQ(set.client.clientToken, "ct");

    // A negative number, one above the highest port 65535, a text and a fraction: each leaves the
    // default of 0 in place.
    for (const json& bad : {json(-1), json(70000), json("8123"), json(8.5)}) {
        EXPECT_EQ(facebookConfigFor({{"facebookRedirectPort", bad}}).client.redirectPort, 0) << bad;
    }
    // An empty text counts as not given, so the default permissions stay.
    EXPECT_EQ(facebookConfigFor({{"facebookPermissions", ""}}).permissions, defaults.permissions);
}

}  // namespace
}  // namespace online
