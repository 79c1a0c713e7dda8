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

// Controllers plugged in and out through SDL's own events, as a real one would be: virtual pads
// laid out as game controllers, so SDL maps them itself. A windowless game never starts the
// controller subsystem; this test starts it around the game.
class HotPlugTest : public ControllerKeysTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        ControllerKeysTest::SetUp();
    }
    void TearDown() override {
        for (SDL_Joystick* pad : pads_) SDL_JoystickClose(pad);
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
        app_.reset();  // its controller closes before the subsystem goes
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    // Plugs a pad in; the game hears of it when it next reads the window's events.
    SDL_Joystick* plugIn() {
        const int index =
            SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                      SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        EXPECT_TRUE(SDL_IsGameController(index));
        SDL_Joystick* pad = SDL_JoystickOpen(index);
        EXPECT_NE(pad, nullptr) << SDL_GetError();
        pads_.push_back(pad);
        events().pollWindow();
        return pad;
    }
    void unplug(SDL_Joystick* pad) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(pad);
        std::erase(pads_, pad);
        SDL_JoystickClose(pad);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        events().pollWindow();
    }
    void press(SDL_Joystick* pad, SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(pad, button, down ? 1 : 0);
        events().pollWindow();
    }

    std::vector<SDL_Joystick*> pads_;
};

TEST_F(HotPlugTest, TheFirstPadPlaysTheSecondWaitsAndTakesOverWhenTheFirstGoes) {
    events().pollWindow();
    EXPECT_FALSE(events().controllerConnected());

    SDL_Joystick* first = plugIn();
    EXPECT_TRUE(events().controllerConnected());
    SDL_Joystick* second = plugIn();
    press(second, SDL_CONTROLLER_BUTTON_A, true);
    press(second, SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_EQ(heard, Heard{}) << "the second pad is not the one that plays";

    press(first, SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(heard, (Heard{"Space down"}));
    unplug(first);  // with A held: let go
    EXPECT_EQ(heard, (Heard{"Space down", "Space up"}));

    EXPECT_TRUE(events().controllerConnected());
    press(second, SDL_CONTROLLER_BUTTON_START, true);
    press(second, SDL_CONTROLLER_BUTTON_START, false);
    EXPECT_EQ(heard, (Heard{"Space down", "Space up", "P down", "P up"}));

    unplug(second);
    EXPECT_FALSE(events().controllerConnected());
}

}  // namespace
}  // namespace engine
