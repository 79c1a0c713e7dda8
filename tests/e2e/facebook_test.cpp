// Facebook as a player meets it on the desktop: the menu's connect button opens the login in the
// browser (a program that plays it), the profile comes from the Graph peer and lands in file "b";
// the logout button empties the records; the results' Share button posts the score through the
// real tumblet-server, which asks the same Graph peer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "e2e/e2e_util.h"
#include "e2e/game_e2e.h"
#include "e2e/server_process.h"
#include "online/facebook_peer.h"

namespace {

using nlohmann::json;
using online_test::FacebookPeer;
using online_test::kAppId;
using online_test::kToken;

// Headless frames take no real time, while the browser program and the peers answer in real time:
// a run too short for them on a busy machine is played again from the start, four times longer,
// up to the longest.
constexpr int kFrames = 30000;
constexpr int kMostFrames = kFrames * 256;

json facebookSettings(const FacebookPeer& peer) {
    json settings = e2e::game::baseSettings();
    settings["urlOpener"] = FAKE_BROWSER_EXE;
    settings["services"] = {{"facebookAppId", kAppId},
                            {"facebookGraphBase", peer.base()},
                            {"facebookDialogBase", peer.base()}};
    return settings;
}

TEST(FacebookE2e, ConnectLogsInThroughTheBrowserAndStoresTheProfileWithItsToken) {
    for (int frames = kFrames;; frames *= 4) {
        FacebookPeer peer;
        e2e::Sandbox sandbox;
        sandbox.writeSettings(facebookSettings(peer));
        const std::string browserLog = (sandbox.dir() / "browser.txt").string();
        ::setenv("FAKE_BROWSER_LOG", browserLog.c_str(), 1);

        auto probe = sandbox.run({.frames = 5, .dumps = {5}});
        ASSERT_EQ(probe.status, 0) << probe.err;
        ASSERT_TRUE(e2e::game::visibleIn(probe.dump(5), "btnFacebookConnect"));
        const std::string tap = e2e::game::tapOn(probe.dump(5), "btnFacebookConnect", 10);
        auto result = sandbox.run({.script = tap, .frames = frames, .dumps = {11, frames}});
        ::unsetenv("FAKE_BROWSER_LOG");
        ASSERT_EQ(result.status, 0) << result.err;
        auto b = e2e::game::readRecord(sandbox, "b");
        if (!b && frames < kMostFrames) continue;

        EXPECT_FALSE(e2e::game::visibleIn(result.dump(11), "btnFacebookConnect"));
        EXPECT_TRUE(e2e::game::visibleIn(result.dump(frames), "btnFacebookLogout"));
        ASSERT_TRUE(b) << result.err;
        EXPECT_EQ((*b)["access_token"], kToken);
        EXPECT_NEAR((*b)["expiration"].get<double>(), std::time(nullptr) + 5183944.0, 600);
        EXPECT_EQ((*b)["id"], "10001");
        EXPECT_EQ((*b)["email"], "ann@example.com");
        EXPECT_EQ((*b)["timezone"], 7);

        auto opened = e2e::readFile(browserLog);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->rfind(peer.base() + "/dialog/oauth?client_id=" + kAppId, 0), 0u)
            << *opened;
        EXPECT_NE(opened->find("scope=publish_actions%2C%20email%2Cuser_friends"),
                  std::string::npos)
            << *opened;
        // The install reports of the starts (the probe's short run may not have got its own out),
        // and the login's two requests, one after the other.
        std::vector<std::string> login;
        int reports = 0;
        for (const std::string& request : peer.requests()) {
            if (request == "POST /123456789012345/activities") {
                ++reports;
            } else {
                login.push_back(request);
            }
        }
        EXPECT_GE(reports, 1);
        EXPECT_EQ(login, (std::vector<std::string>{"GET /oauth/access_token", "GET /me"}));
        for (const std::string& printed : {result.out, result.err})
            EXPECT_EQ(printed.find(kToken), std::string::npos) << printed;
        break;
    }
}

// A browser that comes back to the game without what a login brings: the login fails, and
// standard error says what was missing.
TEST(FacebookE2e, ALoginThatComesBackWithoutItsKeysTellsWhatWasMissing) {
    struct Case {
        const char* query;  // what the browser comes back with
        const char* line;
    };
    const Case cases[] = {
        {"", "tumblet: Facebook login: the browser came back to an address without a query\n"},
        {"code=the-code",
         "tumblet: Facebook login: the address the browser came back to has no "
         "state\n"},
        {"state={state}",
         "tumblet: Facebook login: the address the browser came back to has "
         "neither a code nor an error\n"},
        {"state={state}&error=server_error",
         "tumblet: Facebook login: Facebook answered the error \"server_error\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        for (int frames = kFrames;; frames *= 4) {
            FacebookPeer peer;
            e2e::Sandbox sandbox;
            sandbox.writeSettings(facebookSettings(peer));
            auto probe = sandbox.run({.frames = 5, .dumps = {5}});
            const std::string tap = e2e::game::tapOn(probe.dump(5), "btnFacebookConnect", 10);
            ASSERT_FALSE(tap.empty());
            ::setenv("FAKE_BROWSER_QUERY", c.query, 1);
            auto result = sandbox.run({.script = tap, .frames = frames});
            ::unsetenv("FAKE_BROWSER_QUERY");
            ASSERT_EQ(result.status, 0) << result.err;
            if (result.err.find("Facebook login: ") == std::string::npos && frames < kMostFrames)
                continue;
            EXPECT_EQ(e2e::countOf(result.err, c.line), 1) << result.err;
            EXPECT_FALSE(e2e::game::readRecord(sandbox, "b")
                             .value_or(json::object())
                             .contains("access_token"));
            break;
        }
    }
}

TEST(FacebookE2e, LogoutEmptiesTheUpgradeBestResultAndFacebookRecords) {
    FacebookPeer peer;
    e2e::Sandbox sandbox;
    sandbox.writeSettings(facebookSettings(peer));
    ASSERT_TRUE(e2e::game::writeRecord(sandbox, {{"bounce", 2}, {"powerUpLeft", 5}}, "u"));
    ASSERT_TRUE(e2e::game::writeRecord(sandbox, {{"highScoreX", 900}, {"highScoreY", 120}}, "a"));
    ASSERT_TRUE(e2e::game::writeRecord(
        sandbox,
        {{"id", "10001"}, {"access_token", kToken}, {"expiration", std::time(nullptr) + 3600.0}},
        "b"));

    auto probe = sandbox.run({.frames = 5, .dumps = {5}});
    ASSERT_EQ(probe.status, 0) << probe.err;
    ASSERT_TRUE(e2e::game::visibleIn(probe.dump(5), "btnFacebookLogout"));
    const std::string script =
        e2e::game::tapOn(probe.dump(5), "btnFacebookLogout", 10) + "20 alert 1\n";
    auto result = sandbox.run({.script = script, .frames = 40, .dumps = {40}});
    ASSERT_EQ(result.status, 0) << result.err;

    for (const char* name : {"u", "a", "b"}) {
        auto record = e2e::game::readRecord(sandbox, name);
        ASSERT_TRUE(record) << name;
        EXPECT_TRUE(record->empty()) << name << ": " << record->dump();
    }
    EXPECT_TRUE(e2e::game::visibleIn(result.dump(40), "btnFacebookConnect"));
    EXPECT_FALSE(e2e::game::visibleIn(result.dump(40), "btnFacebookLogout"));
}

// A run that ends at once, then Share with no Facebook login stored: the login goes through the
// browser first, and the post follows it through the server, with the score as the results
// show it.
TEST(FacebookE2e, ShareFromTheResultsLogsInThenPostsTheShownScoreThroughTheServer) {
    for (int frames = kFrames;; frames *= 4) {
        FacebookPeer peer;
        e2e::ServerProcess server(json{{"graphBase", peer.base()}});
        ASSERT_TRUE(server.running()) << server.errors();
        e2e::Sandbox sandbox;
        json settings = facebookSettings(peer);
        settings["services"]["cloudHost"] = server.url();
        settings["services"]["cloudCaFile"] = server.certFile().string();
        sandbox.writeSettings(settings);

        // A release without power on the resting rock ends the run in the frame after it.
        auto waiting = sandbox.run(e2e::game::gameRun({}, 260));
        ASSERT_EQ(waiting.status, 0) << waiting.err;
        const auto zero = e2e::game::frameWithMarker(waiting, 0, 200);
        ASSERT_TRUE(zero);
        const int launch = *zero + 1;
        auto options = e2e::game::gameRun(e2e::game::releaseAt(launch), launch + 2);
        options.dumps = {launch + 2};
        auto over = sandbox.run(options);
        ASSERT_EQ(over.status, 0) << over.err;
        const json& results = over.dump(launch + 2);
        ASSERT_TRUE(e2e::game::visibleIn(results, "btnShare"));
        const std::string shown = e2e::game::textOf(results, "dialogScoreText");

        options.script += e2e::game::tapOn(results, "btnShare", launch + 3);
        options.frames = frames;
        options.dumps = {frames};
        options.trace = false;
        auto shared = sandbox.run(options);
        ASSERT_EQ(shared.status, 0) << shared.err;
        if (shared.dump(frames)["alerts"].empty() && frames < kMostFrames) continue;

        EXPECT_EQ(peer.posts(),
                  std::vector<std::string>{"I just scored " + shown + " points in Tumblet"})
            << shared.err;
        auto b = e2e::game::readRecord(sandbox, "b");
        ASSERT_TRUE(b);
        EXPECT_EQ((*b)["id"], "10001");
        EXPECT_EQ((*b)["access_token"], kToken);
        const json& alerts = shared.dump(frames)["alerts"];
        ASSERT_EQ(alerts.size(), 1u) << alerts.dump();
        EXPECT_EQ(alerts[0].value("title", ""), "New Score");
        EXPECT_EQ(alerts[0].value("message", ""), "Your Score has been posted to Facebook");
        EXPECT_TRUE(e2e::game::visibleIn(shared.dump(frames), "pauseDialog"));
        for (const std::string& printed : {shared.out, shared.err})
            EXPECT_EQ(printed.find(kToken), std::string::npos) << printed;
        break;
    }
}

}  // namespace
