/*
 * Checks the usage events: small form posts sent to a configured host, whose answer is printed to
 * standard output. Each test builds a Logger around a headless app, triggers an event such as
 * run() or play(), and steps frames until the request ends. The ScriptedPeer decides whether the
 * post is answered, dropped or left hanging. Output is captured from before the event until after
 * the last frame, because the answer is printed while frames run.
 */
#include "online/usage_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/scripted_peer.h"
#include "shell/context.h"
#include "shell/headless_app.h"

namespace online {
namespace {

using test_util::ScriptedPeer;

// Bundles the app, context and event logger. Members are destroyed in reverse order, so the logger
// goes before the context and the app it was built on.
struct Logger {
    explicit Logger(const std::string& host, engine::DeviceInfo info = {}) {
        shell::GameSettings settings;
        settings.services.raw["usageHost"] = host;
        // Overrides the device id of the given info, so the expected form body can be written out
        // in full.
        info.deviceId = "dev-42";
        context = std::make_unique<shell::Context>(*h.app, settings, info);
        logger = std::make_unique<UsageEvents>(*context);
    }
    // Runs frames until no request is in flight, or for at most 20 real seconds, so a stuck
    // request ends in a failed expectation and not an endless loop.
    void settle() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (h.app->http().inFlight() > 0 && std::chrono::steady_clock::now() < deadline) {
            h.app->runFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    shell_test::HeadlessApp h;
    std::unique_ptr<shell::Context> context;
    std::unique_ptr<UsageEvents> logger;
};

TEST(UsageEvents, PostsTheFormWithItsTwoHeadersAndPrintsTheAnswer) {
    for (const char* model : {"Linux", "iPhone7,2"}) {
        ScriptedPeer peer({ScriptedPeer::Step::answer, 200, "ok"});
        engine::DeviceInfo info;
        info.model = model;
        Logger l("127.0.0.1:" + std::to_string(peer.port()), info);
        ::testing::internal::CaptureStdout();
        l.logger->run();
        l.settle();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "logger : ok\n");
        const auto requests = peer.requests();
        ASSERT_EQ(requests.size(), 1u);
        // The model decides the reported system: "Linux" is sent as Android, "iPhone7,2" as iOS.
        const std::string os = std::string(model) == "Linux" ? "Android" : "iOS";
        EXPECT_EQ(requests[0].body, "deviceOS=" + os + "&deviceID=dev-42&e=run");
        EXPECT_TRUE(requests[0].head.starts_with("POST /game/event.php HTTP/1.1"));
        EXPECT_NE(requests[0].head.find("Content-Type: application/x-www-form-urlencoded"),
                  std::string::npos);
        EXPECT_NE(requests[0].head.find("Accept-Language: en-US"), std::string::npos);
    }
}

TEST(UsageEvents, AFailedPostPrintsAnEmptyAnswerAndIsNotRetried) {
    ScriptedPeer peer({ScriptedPeer::Step::drop});
    Logger l("127.0.0.1:" + std::to_string(peer.port()));
    ::testing::internal::CaptureStdout();
    l.logger->play();
    l.settle();
    // A dropped connection still prints the prefix, followed by an empty answer.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "logger : \n");
    EXPECT_EQ(peer.requests().size(), 1u);
}

TEST(UsageEvents, AnEmptyOrUnusableHostKeepsThemOff) {
    struct Case {
        const char* host;
        bool warned;
    };
    // An empty host turns the events off silently; a path, a space or a user part turns them off
    // with a warning.
    for (const Case& c : {Case{"", false}, Case{"evil.example/x?y", true}, Case{"a b", true},
                          Case{"user@host", true}}) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // Built after the capture starts, so a warning given during construction counts too.
        Logger l(c.host);
        l.logger->run();
        l.settle();
        EXPECT_FALSE(l.logger->enabled()) << c.host;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.host;
        EXPECT_EQ(!::testing::internal::GetCapturedStderr().empty(), c.warned) << c.host;
    }
    EXPECT_TRUE(UsageEvents::isHost("events.example.com:8080"));
}

TEST(UsageEvents, APostOnTheWayIsCancelledWhenTheLoggerGoes) {
    ScriptedPeer peer({ScriptedPeer::Step::hang});
    Logger l("127.0.0.1:" + std::to_string(peer.port()));
    ::testing::internal::CaptureStdout();
    l.logger->run();
    // One frame lets the post get under way; the peer never answers it.
    l.h.app->runFrame();
    l.logger.reset();
    // Checked before another frame runs: destroying the logger cancels the request at once. The
    // five frames after it would expose a late callback that still prints.
    EXPECT_EQ(l.h.app->http().inFlight(), 0u);
    for (int i = 0; i < 5; ++i) l.h.app->runFrame();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace online
