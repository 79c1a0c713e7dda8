#include "online/facebook_controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/context.h"
#include "shell/headless_app.h"

namespace online {
namespace {

// The score post of the results' Share button: with Facebook off it does nothing at all; with
// it on, the text waits for the client, commas and all.
TEST(FacebookController, ThePostOfTheShownScoreWaitsForFacebook) {
    for (const char* appId : {"", "123456789012345"}) {
        shell_test::HeadlessApp h;
        ASSERT_TRUE(h.ok);
        shell::GameSettings settings;
        settings.services.facebookAppId = appId;
        shell::Context context(*h.app, settings, engine::DeviceInfo{});
        FacebookController facebook(context);
        facebook.load();

        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        facebook.doPostScore("12,345");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << appId;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << appId;
        EXPECT_FALSE(facebook.pendingRequest) << appId;
        EXPECT_FALSE(std::filesystem::exists(h.dir.path() / "b")) << appId;
        if (*appId) {
            EXPECT_EQ(facebook.pendingScorePost, "12,345");
        } else {
            EXPECT_FALSE(facebook.pendingScorePost);
        }
    }
}

}  // namespace
}  // namespace online
