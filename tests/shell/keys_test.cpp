/*
 * Sends key events to a headless app with the shell's key handler installed, and checks which ones
 * it consumes and what the exit alert's answers do.
 */
#include "shell/keys.h"

#include <gtest/gtest.h>

#include "shell/headless_app.h"

namespace {

using engine::KeyPhase;

class KeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(h.ok);
        shell::installKeyHandler(*h.app);
    }
    // True means the handler consumed the event; false leaves it to the platform.
    bool key(std::string_view name, KeyPhase phase) { return h.app->input().key(name, phase); }
    const std::vector<engine::AlertInfo>& alerts() { return h.app->alerts().open(); }

    shell_test::HeadlessApp h;
};

TEST_F(KeysTest, BackShowsTheExitAlertOnTheReleaseOnly) {
    // The press is consumed although nothing opens yet, so the platform does not act on it before
    // the release.
    EXPECT_TRUE(key("back", KeyPhase::down));
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(key("back", KeyPhase::up));
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].title, "Tumblet :(");
    EXPECT_EQ(alerts()[0].message, "Do you want to exit?");
    EXPECT_EQ(alerts()[0].buttons, (std::vector<std::string>{"Yes", "No"}));
}

TEST_F(KeysTest, OtherKeysAreLeftToThePlatform) {
    // "Back" is listed because key names are case-sensitive.
    for (const char* name : {"volumeUp", "volumeDown", "a", "Return", "Back"}) {
        for (KeyPhase phase : {KeyPhase::down, KeyPhase::up}) {
            EXPECT_FALSE(key(name, phase)) << name;
        }
    }
    EXPECT_TRUE(alerts().empty());
}

TEST_F(KeysTest, NoOnlyClosesYesEndsTheApplication) {
    key("back", KeyPhase::up);
    // Answers count from 1 in button order: 1 is "Yes", 2 is "No".
    h.app->alerts().answer(2);
    EXPECT_TRUE(alerts().empty());
    EXPECT_FALSE(h.app->exitRequested());

    key("back", KeyPhase::up);
    h.app->alerts().answer(1);
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(h.app->exitRequested());
}

}  // namespace
