// A game controller as the game hears it: its buttons and left stick become the keys they stand
// for, one press and one release each however the controller holds them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "engine/app.h"
#include "engine/events.h"
#include "engine/input.h"

namespace engine {
namespace {

class ControllerKeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppConfig c;
        c.headless = true;
        c.documentsDir = temp_.path() / "documents";
        c.temporaryDir = temp_.path() / "temporary";
        c.resourceDir = TUMBLET_RES_DIR;
        app_ = std::make_unique<App>(c);
        ASSERT_TRUE(app_->init());
        app_->input().addKeyListener([this](const KeyEvent& e) {
            heard.push_back(std::string(e.name) + " " + toString(e.phase));
            return true;
        });
    }
    EventRouter& events() { return app_->events(); }

    test_util::TempDir temp_;
    std::unique_ptr<App> app_;
    std::vector<std::string> heard;
};

using Heard = std::vector<std::string>;

TEST_F(ControllerKeysTest, ButtonsStandForTheirKeysAndOthersForNothing) {
    for (const char* button : {"a", "b", "start", "dpup", "dpdown", "dpleft", "dpright", "x"}) {
        events().controllerButton(button, KeyPhase::down);
        events().controllerButton(button, KeyPhase::up);
    }
    EXPECT_EQ(heard, (Heard{"Space down", "Space up", "back down", "back up", "P down", "P up",
                            "Up down", "Up up", "Down down", "Down up", "Left down", "Left up",
                            "Right down", "Right up"}));
}

TEST_F(ControllerKeysTest, TheStickPressesPastHalfWayAndLetsGoUnderAQuarter) {
    for (float y : {-0.3f, -0.6f, -0.4f, -0.3f, -0.2f, 0.7f, -0.8f, 0.f}) {
        events().controllerAxis("lefty", y);
    }
    events().controllerAxis("leftx", 0.9f);
    events().controllerAxis("rightx", -1.f);  // not the stick that plays
    EXPECT_EQ(heard, (Heard{"Up down", "Up up", "Down down", "Down up", "Up down", "Up up",
                            "Right down"}));
}

TEST_F(ControllerKeysTest, AnArrowHeldByTheDpadAndTheStickGoesOnceAndFocusLossLetsAllGo) {
    events().controllerButton("dpup", KeyPhase::down);
    events().controllerAxis("lefty", -1);
    events().controllerAxis("lefty", 0);
    EXPECT_EQ(heard, (Heard{"Up down"}));
    events().controllerButton("dpup", KeyPhase::up);
    EXPECT_EQ(heard, (Heard{"Up down", "Up up"}));

    heard.clear();
    events().controllerButton("a", KeyPhase::down);
    events().controllerAxis("leftx", -1);
    events().lifecycle(Lifecycle::suspend);
    events().controllerButton("a", KeyPhase::up);  // its release was already told
    EXPECT_EQ(heard, (Heard{"Space down", "Left down", "Left up", "Space up"}));
}

}  // namespace
}  // namespace engine
