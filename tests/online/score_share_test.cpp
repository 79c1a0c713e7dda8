/*
 * Checks how a score in its displayed text form becomes a message and a number, and which way a
 * share goes with and without a stored token. Where a server is wanted, a ScriptedPeer on this
 * machine stands in and cloudHost points to it, so the tests can read what was posted. Both
 * controllers are built on one context and loaded before ScoreShare uses them. Logins and posts
 * make progress as frames run, so the tests step the app by hand between acting and checking.
 */
#include "online/score_share.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/scripted_peer.h"
#include "online/cloud_controller.h"
#include "online/facebook_controller.h"
#include "shell/context.h"
#include "shell/headless_app.h"

namespace online {
namespace {

TEST(ScoreShare, TheMessageCarriesTheScoreAsShown) {
    const struct {
        const char* text;
        double score;
    } cases[] = {{"12,345", 12345}, {"0", 0}, {"1,000,000", 1000000}, {"7", 7}};
    for (const auto& c : cases) {
        // The grouping commas are dropped for the number, "12,345" giving 12345, while the message
        // keeps them. These whole numbers are exact in a double, so plain equality is enough.
        EXPECT_EQ(ScoreShare::scoreOf(c.text), c.score) << c.text;
        EXPECT_EQ(ScoreShare::messageFor(c.text),
                  std::string("I just scored ") + c.text + " points in Tumblet");
    }
}

// Without a token the share asks for a login and hands it no listener; with Facebook off that
// login fails quietly, sending, storing and printing nothing. Without a back end nothing starts.
TEST(ScoreShare, WithoutATokenALoginComesFirst) {
    // A non-empty application id must end the same way as an empty one: a failed login and no
    // post.
    for (const char* appId : {"", "123456789012345"}) {
        shell_test::HeadlessApp h;
        ASSERT_TRUE(h.ok);
        test_util::ScriptedPeer peer;
        shell::GameSettings settings;
        settings.services.facebookAppId = appId;
        settings.services.raw["cloudHost"] = peer.url();
        shell::Context context(*h.app, settings, engine::DeviceInfo{});
        FacebookController facebook(context);
        CloudController cloud(context, facebook);
        facebook.load();
        cloud.load();
        ScoreShare share(facebook, cloud);
        std::vector<nlohmann::json> heard;
        // This first login puts a listener in place before the share. The frame delivers that
        // login's own outcome, and clearing the list leaves room for just the events that the
        // share causes.
        facebook.doLoginAuto([&heard](const nlohmann::json& e) { heard.push_back(e); });
        h.app->runFrame();
        heard.clear();

        ::testing::internal::CaptureStdout();
        share.share("12,345");
        // Read before another frame runs, while the login that share() asked for is still pending.
        EXPECT_EQ(facebook.pendingRequest, FacebookController::kLoginGetToken) << appId;
        for (int i = 0; i < 3; ++i) h.app->runFrame();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << appId;
        ASSERT_EQ(heard.size(), 1u) << appId;
        EXPECT_EQ(heard[0]["phase"], "loginFailed") << "the earlier listener still hears it";
        EXPECT_FALSE(std::filesystem::exists(h.dir.path() / "b")) << appId;
        EXPECT_FALSE(h.app->loading().shown());
        EXPECT_TRUE(peer.requests().empty()) << appId;
    }
    {
        shell_test::HeadlessApp h;
        ASSERT_TRUE(h.ok);
        shell::GameSettings settings;
        // An application id is set but no cloudHost, so the missing server is what stops the share
        // here.
        settings.services.facebookAppId = "123456789012345";
        shell::Context context(*h.app, settings, engine::DeviceInfo{});
        FacebookController facebook(context);
        CloudController cloud(context, facebook);
        facebook.load();
        cloud.load();
        ScoreShare(facebook, cloud).share("12,345");
        EXPECT_FALSE(facebook.pendingRequest) << "no back end: no login";
    }
}

// With a stored token the share is one server post, with no login and no bonus.
TEST(ScoreShare, WithATokenTheScoreGoesStraightToTheServer) {
    shell_test::HeadlessApp h;
    ASSERT_TRUE(h.ok);
    test_util::ScriptedPeer peer;
    shell::GameSettings settings;
    settings.services.facebookAppId = "123456789012345";
    settings.services.raw["cloudHost"] = peer.url();
    shell::Context context(*h.app, settings, engine::DeviceInfo{});
    FacebookController facebook(context);
    CloudController cloud(context, facebook);
    facebook.load();
    cloud.load();
    // Stands in for a finished login: the token is written straight into the settings after
    // load(), and "tok" comes back below in the posted data.
    facebook.facebookSettings = {{"access_token", "tok"}, {"id", "1001"}};
    ScoreShare share(facebook, cloud);

    share.share("1,234,567");
    EXPECT_FALSE(facebook.pendingRequest) << "no login";
    EXPECT_TRUE(h.app->loading().shown());
    // The post finishes as frames run. The limit of 20 real seconds lets a post that never ends
    // stop the loop, and the short sleep keeps it from spinning.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (cloud.outstanding() > 0 && std::chrono::steady_clock::now() < giveUp) {
        h.app->runFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto envelope = nlohmann::json::parse(requests[0].body, nullptr, false);
    // The body is a JSON envelope whose "data" field is encrypted, so the same context's storage
    // has to open it before the fields can be read.
    const auto plain = context.storage.decryptCon(envelope.value("data", ""));
    ASSERT_TRUE(plain);
    const auto sent = nlohmann::json::parse(*plain);
    EXPECT_EQ(sent["state"], "postscoretofb");
    // The score travels as a number without commas, next to a message that still has them.
    EXPECT_EQ(sent["score"], 1234567);
    EXPECT_EQ(sent["msg"], "I just scored 1,234,567 points in Tumblet");
    EXPECT_EQ(sent["bonus"], 0);
    EXPECT_EQ(sent["token"], "tok");
}

}  // namespace
}  // namespace online
