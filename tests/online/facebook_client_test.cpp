/*
 * Drives FacebookClient against a local FacebookPeer, which stands in for both the login dialog
 * and the Graph server, and checks the events the client reports. ClientFixture collects these
 * events in a vector and gives the client a clock the test can set, so a timeout is reached
 * without waiting. Events do not arrive inside the call that causes them: a test calls the client,
 * runs frames or waits, and then reads the vector. The last tests cover the functions that decode
 * query text and judge base addresses.
 */
#include "online/facebook_client.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "online/facebook_peer.h"
#include "shell/headless_app.h"

namespace online {
namespace {

using nlohmann::json;
using online_test::FacebookPeer;
using online_test::kAppId;
using online_test::kToken;
using online_test::runUntil;
using Answer = FacebookPeer::Answer;

// The client's callbacks capture the fixture's address, so the fixture must stay where it is. The
// client is declared last and so destroyed first, while the events, clock, peer and app it uses
// still exist.
struct ClientFixture {
    // Must run before the client is used, since the pointer is null until then. An empty graphBase
    // means the peer; the dialog address is the peer's in either case.
    void start(FacebookClient::Opener opener, std::string graphBase = {}) {
        FacebookClientSettings settings;
        settings.graphBase = graphBase.empty() ? peer.base() : graphBase;
        settings.dialogBase = peer.base();
        client = std::make_unique<FacebookClient>(
            *h.app, settings, std::move(opener), [this](const json& e) { events.push_back(e); },
            [this] { return nowMs; });
    }
    // Returns at once if an event is already stored, so a test that waits again has to clear the
    // vector first.
    bool waitForEvent() {
        return runUntil(*h.app, [this] { return !events.empty(); });
    }
    std::string phase(size_t i = 0) const { return events.at(i).value("phase", ""); }

    shell_test::HeadlessApp h;
    FacebookPeer peer;
    std::vector<json> events;
    double nowMs = 1000;
    std::unique_ptr<FacebookClient> client;
};

TEST(FacebookClient, TheBrowserLoginEndsByWhatTheRedirectBrings) {
    const struct {
        Answer answer;
        const char* phase;
    } cases[] = {
        {Answer::agree, "login"},
        {Answer::wrongState, "loginFailed"},
        {Answer::noCode, "loginFailed"},
        {Answer::deny, "loginCancelled"},
    };
    for (const auto& c : cases) {
        ClientFixture f;
        f.start(f.peer.browser(c.answer));

        f.client->login(kAppId, "publish_actions, email,user_friends");
        EXPECT_TRUE(f.events.empty()) << "events come later, on the event thread";
        EXPECT_TRUE(f.client->loginWaiting());
        ASSERT_TRUE(f.waitForEvent()) << c.phase;
        ASSERT_EQ(f.events.size(), 1u) << c.phase;
        EXPECT_EQ(f.events[0]["type"], "session");
        EXPECT_EQ(f.phase(), c.phase);
        EXPECT_FALSE(f.client->loginWaiting());

        const auto opened = f.peer.openedUrls();
        ASSERT_EQ(opened.size(), 1u);
        std::map<std::string, std::string> query;
        for (auto& [k, v] : parseQuery(opened[0].substr(opened[0].find('?') + 1))) query[k] = v;
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(opened[0].rfind(f.peer.base() + "/dialog/oauth?", 0), 0u);
        EXPECT_EQ(query["client_id"], kAppId);
        // The scope goes out exactly as it was passed in, with the blank after the first comma.
        EXPECT_EQ(query["scope"], "publish_actions, email,user_friends");
        EXPECT_EQ(query["response_type"], "code");
        // With S256 the address carries only a hash; the client shows the secret behind it later,
        // when it exchanges the code.
        EXPECT_EQ(query["code_challenge_method"], "S256");
        EXPECT_EQ(query["redirect_uri"].rfind("http://127.0.0.1:", 0), 0u);
        EXPECT_GE(query["state"].size(), 32u);

        if (std::string(c.phase) == "login") {
            EXPECT_EQ(f.events[0]["token"], kToken);
            // The expiration is a point in time in seconds, not a duration: now plus 5183944 s,
            // just under 60 days. The tolerance of 60 s covers the time between the login and this
            // check.
            const double expected = static_cast<double>(std::time(nullptr)) + 5183944;
            EXPECT_NEAR(f.events[0]["expiration"].get<double>(), expected, 60);
            EXPECT_EQ(f.peer.requests(), std::vector<std::string>{"GET /oauth/access_token"});
        } else {
            EXPECT_TRUE(f.peer.requests().empty()) << "no code is exchanged after " << c.phase;
        }
    }
}

TEST(FacebookClient, ALoginThatCannotStartOrNeverComesBackFails) {
    {  // No application id: nothing is opened or sent.
        ClientFixture f;
        bool opened = false;
        // The assignment both records the call and returns true, which tells the client that the
        // browser was started.
        f.start([&opened](const std::string&) { return opened = true; });
        // Asking for permissions and asking for none fail alike without an id, and each call
        // reports its own event.
        f.client->login("", "email");
        f.client->login("", std::nullopt);
        f.h.app->runFrame();
        ASSERT_EQ(f.events.size(), 2u);
        EXPECT_EQ(f.phase(0), "loginFailed");
        EXPECT_EQ(f.phase(1), "loginFailed");
        EXPECT_FALSE(opened);
        EXPECT_TRUE(f.peer.requests().empty());
    }
    {  // The browser cannot be started.
        ClientFixture f;
        f.start([](const std::string&) { return false; });
        f.client->login(kAppId, "email");
        ASSERT_TRUE(f.waitForEvent());
        EXPECT_EQ(f.phase(), "loginFailed");
        EXPECT_FALSE(f.client->loginWaiting());
    }
    {  // The player never comes back: 180 s of real time, whatever the game clock says.
        ClientFixture f;
        f.start([](const std::string&) { return true; });
        f.client->login(kAppId, "email");
        // The clock starts at 1000, so this sets it to 180999, one millisecond short of the limit,
        // and ten frames bring no event. At 181000 the limit is reached exactly, and that already
        // counts as expired.
        f.nowMs += FacebookClient::kLoginTimeoutMs - 1;
        for (int i = 0; i < 10; ++i) f.h.app->runFrame();
        EXPECT_TRUE(f.events.empty());
        f.nowMs += 1;
        f.h.app->runFrame();
        ASSERT_EQ(f.events.size(), 1u);
        EXPECT_EQ(f.phase(), "loginFailed");
    }
    {  // A Graph address in plain http off the loopback host is refused before anything starts.
        ClientFixture f;
        f.start([](const std::string&) { return true; }, "http://graph.example.com");
        f.client->login(kAppId, "email");
        ASSERT_TRUE(f.waitForEvent());
        EXPECT_EQ(f.phase(), "loginFailed");
        EXPECT_TRUE(f.peer.openedUrls().empty());
    }
}

TEST(FacebookClient, ALoginWithoutPermissionsReportsTheStoredSessionAndOpensNothing) {
    // Read once for the whole table. The margins of an hour ahead and 10 s back keep a slow run
    // from changing a result.
    const double now = static_cast<double>(std::time(nullptr));
    const struct {
        const char* token;
        double expiration;
        const char* phase;
    } cases[] = {
        {"", 0, "loginFailed"},
        {"stored", now + 3600, "login"},
        {"stored", now - 10, "loginFailed"},
    };
    for (const auto& c : cases) {
        ClientFixture f;
        bool opened = false;
        f.start([&opened](const std::string&) { return opened = true; });
        f.client->restoreSession(c.token, c.expiration);
        f.client->login(kAppId, std::nullopt);
        // One frame is enough because the answer comes from the stored session and no request is
        // sent.
        f.h.app->runFrame();
        ASSERT_EQ(f.events.size(), 1u);
        EXPECT_EQ(f.phase(), c.phase) << c.token << " " << c.expiration;
        if (std::string(c.phase) == "login") {
            EXPECT_EQ(f.events[0]["token"], "stored");
            // Compared exactly, because the stored value must come back unchanged and not be
            // worked out again.
            EXPECT_EQ(f.events[0]["expiration"], c.expiration);
        }
        EXPECT_FALSE(opened);
        EXPECT_TRUE(f.peer.requests().empty());
    }
}

TEST(FacebookClient, GraphRequestsCarryTheSessionTokenAndReportErrors) {
    ClientFixture f;
    // No opener is given: calling an empty std::function would throw, so requests and logout must
    // get by without a browser.
    f.start(nullptr);
    // An expiration of 0 does not keep the token from being used: the request below succeeds.
    f.client->restoreSession(kToken, 0);
    f.client->request("me", "GET", {{"fields", "id,name"}});
    ASSERT_TRUE(f.waitForEvent());
    EXPECT_EQ(f.events[0]["type"], "request");
    EXPECT_EQ(f.events[0]["isError"], false);
    // The response is JSON text held as a string inside the event, hence the second parse.
    EXPECT_EQ(json::parse(f.events[0]["response"].get<std::string>())["id"], "10001");

    f.events.clear();
    // Without a session the request is not dropped silently; it ends in an event with isError set
    // and the error text as its response.
    f.client->forgetSession();
    f.client->request("/me", "", json::object());
    ASSERT_TRUE(f.waitForEvent());
    EXPECT_EQ(f.events[0]["isError"], true);
    EXPECT_NE(f.events[0]["response"].get<std::string>().find("Invalid OAuth"), std::string::npos);

    f.events.clear();
    f.client->logout();
    f.h.app->runFrame();
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.phase(), "logout");
}

TEST(QueryText, DecodesPlusAndPercentAndKeepsWhatIsNoEscape) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a%21+b", "a! b"}, {"%7e%7E", "~~"}, {"100%", "100%"},
        {"%4", "%4"},       {"%zz", "%zz"},   {"%0D%0A", "\r\n"},
    };
    // A percent sign counts as an escape only with two hex digits after it, in either case. "100%"
    // and "%4" are too short and "%zz" has no digits, so they stay as they are.
    for (const auto& c : cases) EXPECT_EQ(urlDecode(c.in), c.out) << c.in;
    // The empty piece between the two "&" is skipped, which leaves three pairs and not four. A key
    // without "=" gets an empty value.
    const auto pairs = parseQuery("code=a%2Fb&&state=x+y&flag");
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"code", "a/b"}));
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"state", "x y"}));
    EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"flag", ""}));
}

// The scheme may be in capitals, and a loopback host may have a port or a path.
TEST(QueryText, OnlyHttpsOrTheLoopbackHostIsAcceptedAsABase) {
    for (const char* good : {"https://graph.facebook.com", "HTTPS://x", "http://127.0.0.1:8080",
                             "http://localhost/v1", "http://[::1]:9/"}) {
        EXPECT_TRUE(isSecureOrLoopback(good)) << good;
    }
    for (const char* bad : {"http://graph.facebook.com", "http://127.0.0.1.evil.com/",
                            "http://127.0.0.1@evil.com/", "ftp://127.0.0.1", "https://", ""}) {
        EXPECT_FALSE(isSecureOrLoopback(bad)) << bad;
    }
}

}  // namespace
}  // namespace online
