// The settings screen as a player meets it: its layout, the sound switch that is stored at once
// and silences the menu music at once, and the data buttons with their Facebook test.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_util.h"
#include "e2e/game_e2e.h"
#include "e2e/menu_e2e.h"

namespace {

using e2e::menu::map;
using e2e::menu::shown;
using e2e::menu::tapMenu;
using e2e::menu::tapSettings;
using nlohmann::json;

// The tests run the game in a sandbox with a script of taps, then read JSON dumps of chosen frames
// to check the panel, the sound channels, the toast and the stored records. The layout test makes
// no sandbox of its own and measures the shared map of the panel instead. Scripts open the panel
// at frame 10 and hold further taps until about frame 60, when the slide is over, unless the slide
// itself is being tested. Records are written before a run and read after it, and a second run in
// the same sandbox stands for a restart.
constexpr const char* kPanel = "sceneSettings";

struct Box {
    double left, top, right, bottom;
    double cx() const { return (left + right) / 2; }
    double cy() const { return (top + bottom) / 2; }
};

// A missing object is a non-fatal failure, because gtest's fatal assertions cannot be used in a
// function that returns a value. The caller goes on with an all-zero box, so its own checks may
// fail too after the first message.
Box boxIn(const json& dump, const std::string& name) {
    const json* object = e2e::menu::findIn(dump, kPanel, name);
    if (!object) {
        ADD_FAILURE() << "no " << name;
        return {};
    }
    const auto& b = (*object)["bounds"];
    return {b[0].get<double>(), b[1].get<double>(), b[2].get<double>(), b[3].get<double>()};
}

// The panel opens at frame 10 and is at rest from frame 55 on.
std::string opened(std::string more = {}) {
    return tapMenu(10, "btnSettings") + more;
}

TEST(SettingsScreen, LaysOutItsControlsAsTabled) {
    const json& d = map().settings;
    const Box panel = boxIn(d, "background"), back = boxIn(d, "btnBack"),
              label = boxIn(d, "soundLabel"), on = boxIn(d, "btnSoundOn"),
              restore = boxIn(d, "restore"), upload = boxIn(d, "upload");
    EXPECT_NEAR(panel.cx(), 270, 0.01);
    EXPECT_NEAR(panel.cy(), 480, 0.01);
    EXPECT_NEAR(back.cx(), 270, 0.01);
    EXPECT_NEAR(back.cy(), panel.bottom - 50, 0.01);
    EXPECT_NEAR(label.right, 300, 0.01) << "ends 30 right of the centre line";
    EXPECT_NEAR(label.cy(), 360, 0.01) << "120 above the middle";
    // The offset is measured in the switch's own width, so it follows the picture: a switch 50
    // wide would have its centre at 270 + 100 = 370.
    EXPECT_NEAR(on.cx(), 270 + 2 * (on.right - on.left), 0.01) << "two switch widths right";
    EXPECT_NEAR(on.cy(), label.cy() + 20, 0.01);
    EXPECT_GT(on.left, label.right);
    EXPECT_NEAR(restore.cx(), 270, 0.01);
    EXPECT_NEAR(upload.cx(), 270, 0.01);
    EXPECT_GT(restore.top, label.bottom);
    EXPECT_GT(upload.top, restore.bottom);
    EXPECT_TRUE(shown(d, kPanel, "btnSoundOn"));
    EXPECT_FALSE(shown(d, kPanel, "btnSoundOff"));
    EXPECT_TRUE(shown(d, kPanel, "restore")) << "a cloud back end is named";
    EXPECT_TRUE(shown(d, kPanel, "upload"));
}

// Without a back end "replay tutorial" moves up into the data buttons' place; a tap where upload
// would be reaches nothing.
TEST(SettingsScreen, WithoutACloudBackEndTheDataButtonsStayHiddenAndTakeNoTaps) {
    e2e::Sandbox sandbox;
    sandbox.writeSettings(e2e::game::baseSettings());
    // Frame 59 shows the panel at rest before the tap at 61, and frame 62 shows what the tap led
    // to.
    auto result =
        sandbox.run({.script = opened(tapSettings(61, "upload")), .frames = 62, .dumps = {59, 62}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(shown(result.dump(62), kPanel, "restore"));
    EXPECT_FALSE(shown(result.dump(62), kPanel, "upload"));
    EXPECT_EQ(e2e::findByName(result.dump(62), "toast"), nullptr);
    const Box replay = boxIn(result.dump(59), "btnReplayTutorial");
    // The comparison is between two set-ups: this box comes from the shared map, where the data
    // buttons are shown, and `replay` from this run, where they are hidden.
    const Box restore = boxIn(map().settings, "restore");
    EXPECT_NEAR(replay.top, restore.top, 0.01) << "in the first data button's place";
}

// "replay tutorial" turns the tutorial on again with every card unseen, stored at once: the next
// run opens with its first card again.
TEST(SettingsScreen, ReplayTutorialForgetsTheSeenCardsAndTheNextRunShowsTheFirstCard) {
    e2e::Sandbox sandbox;
    sandbox.writeSettings(e2e::menu::menuSettings());
    // Both records start in the opposite state, tutorial off and two cards seen, so the checks
    // below cannot pass unless the button changed them.
    ASSERT_TRUE(e2e::game::writeRecord(sandbox, {{"sound", true}, {"tutorial", false}}, "pref"));
    ASSERT_TRUE(e2e::game::writeRecord(
        sandbox, {{"tutorialTapAndAim", true}, {"tutorialTapTheScreen", true}}, "seen"));
    auto replay = sandbox.run(
        {.script = opened(tapSettings(60, "btnReplayTutorial")), .frames = 62, .dumps = {62}});
    ASSERT_EQ(replay.status, 0) << replay.err;
    const json* toast = e2e::findByName(replay.dump(62), "toastText");
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->value("text", ""), "The tutorial will show again in your next run.");
    EXPECT_EQ(e2e::game::readRecord(sandbox, "pref"), (json{{"sound", true}, {"tutorial", true}}));
    // The record must exist and hold an empty object; a missing record would not compare equal.
    EXPECT_EQ(e2e::game::readRecord(sandbox, "seen"), json::object());

    auto run = sandbox.run(e2e::game::gameRun({}, 5));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(e2e::game::traceAt(run, 5).value("tutorialCard", ""), "tutorialTapAndAim");
}

TEST(SettingsScreen, TheSoundSwitchIsStoredAtOnceSilencesTheMusicAtOnceAndSurvivesARestart) {
    e2e::Sandbox sandbox;
    sandbox.writeSettings(e2e::menu::menuSettings());
    // Frame 59 is the last one before the tap and frame 60 the tap's own, so "at once" here means
    // within the same frame.
    auto off = sandbox.run(
        {.script = opened(tapSettings(60, "btnSoundOn")), .frames = 61, .dumps = {59, 60}});
    ASSERT_EQ(off.status, 0) << off.err;
    // The fallback given to `value` is the opposite of what is expected, here and below, so a key
    // missing from the dump fails the check instead of passing it.
    EXPECT_EQ(e2e::menu::channel(off.dump(59), 32).value("volume", 0.0), 1.0);
    const json music = e2e::menu::channel(off.dump(60), 32);
    EXPECT_EQ(music.value("volume", 1.0), 0.0) << "silent at once";
    EXPECT_TRUE(music.value("playing", false)) << "and still playing";
    EXPECT_TRUE(shown(off.dump(60), kPanel, "btnSoundOff"));
    EXPECT_FALSE(shown(off.dump(60), kPanel, "btnSoundOn"));
    // Channels 1 to 30 are the effect channels; the music checked above is on 32, which has to go
    // on playing and so is left out.
    for (int channel = 1; channel <= 30; ++channel) {
        EXPECT_FALSE(e2e::menu::channel(off.dump(60), channel).value("playing", true))
            << "the switch plays no sound";
    }
    auto pref = e2e::game::readRecord(sandbox, "pref");
    ASSERT_TRUE(pref);
    EXPECT_EQ(pref->value("sound", true), false);

    // A new start remembers it, shows it, and turns the music up again at once.
    auto on = sandbox.run(
        {.script = opened(tapSettings(60, "btnSoundOff")), .frames = 61, .dumps = {5, 59, 60}});
    ASSERT_EQ(on.status, 0) << on.err;
    // Frame 5 comes before the panel is opened at frame 10, so the silence can only come from the
    // stored record, with the tune already running at volume 0.
    EXPECT_EQ(e2e::menu::channel(on.dump(5), 32).value("volume", 1.0), 0.0);
    EXPECT_TRUE(e2e::menu::channel(on.dump(5), 32).value("playing", false));
    EXPECT_TRUE(shown(on.dump(59), kPanel, "btnSoundOff"));
    EXPECT_EQ(e2e::menu::channel(on.dump(60), 32).value("volume", 0.0), 1.0);
    EXPECT_TRUE(e2e::menu::channel(on.dump(60), 32).value("playing", false));
    EXPECT_EQ(e2e::game::readRecord(sandbox, "pref").value_or(json()).value("sound", false), true);
}

TEST(SettingsScreen, TheDataButtonsAskForAFacebookLoginFirst) {
    struct Case {
        const char* what;
        // With nullopt no record is written at all, which differs from a record with empty fields.
        std::optional<json> facebook;
        bool toasts;
    };
    const Case cases[] = {
        {"no Facebook record", std::nullopt, true},
        {"an id but an empty email", json{{"id", "42"}, {"email", ""}}, true},
        {"an email but no id", json{{"email", "player@example.org"}}, true},
        {"an id and an email", json{{"id", "42"}, {"email", "player@example.org"}}, false},
    };
    // Four cases with two buttons make eight runs, each in a fresh sandbox so that no record
    // carries over from one to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* button : {"upload", "restore"}) {
            SCOPED_TRACE(button);
            e2e::Sandbox sandbox;
            sandbox.writeSettings(e2e::menu::menuSettings());
            if (c.facebook) {
                ASSERT_TRUE(e2e::game::writeRecord(sandbox, *c.facebook, "b"));
            }
            // With the toast made at frame 60, frame 118 is 58 frames or about 1933 ms later,
            // still within its 2000 ms, and frame 129 is 2300 ms later, past the end of the fade
            // at 2250.
            auto result = sandbox.run({.script = opened(tapSettings(60, button)),
                                       .frames = 130,
                                       .dumps = {60, 118, 129}});
            ASSERT_EQ(result.status, 0) << result.err;
            const json* toast = e2e::findByName(result.dump(60), "toastText");
            if (!c.toasts) {
                EXPECT_EQ(toast, nullptr);
                continue;
            }
            ASSERT_NE(toast, nullptr);
            EXPECT_EQ(toast->value("text", ""),
                      std::string("You need to login with Facebook Account to ") +
                          (button == std::string("upload") ? "Upload" : "Restore") + " Data.");
            // Shown for 2000 ms, then faded out within 250 ms.
            EXPECT_NE(e2e::findByName(result.dump(118), "toastText"), nullptr);
            EXPECT_EQ(e2e::findByName(result.dump(129), "toastText"), nullptr);
        }
    }
}

TEST(SettingsScreen, ItsToastFadesInOverAQuarterSecondStaysTwoSecondsAndFadesOut) {
    e2e::Sandbox sandbox;
    sandbox.writeSettings(e2e::menu::menuSettings());
    // Made at frame 60; a frame is 1000/30 ms.
    const std::vector<int> frames = {60, 62, 64, 67, 68, 90, 119, 120, 121, 124, 127, 128};
    auto result =
        sandbox.run({.script = opened(tapSettings(60, "upload")), .frames = 128, .dumps = frames});
    ASSERT_EQ(result.status, 0) << result.err;
    for (int frame : frames) {
        SCOPED_TRACE(frame);
        const double t = (frame - 60) * 1000.0 / 30;
        const json* toast = e2e::findByName(result.dump(frame), "toast");
        if (t >= 2250) {
            EXPECT_EQ(toast, nullptr) << "gone a quarter second after its lifetime";
            continue;
        }
        ASSERT_NE(toast, nullptr);
        // At frame 60 the toast already exists with alpha 0. At frame 64, t is 133.3 and alpha
        // 0.533; at frame 124, t is 2133.3 and alpha 1 - 133.3 / 250 = 0.467.
        const double alpha = t < 250 ? t / 250 : t <= 2000 ? 1 : 1 - (t - 2000) / 250;
        EXPECT_NEAR(toast->value("alpha", -1.0), alpha, 0.002);
    }
}

TEST(SettingsScreen, BackDoesNothingDuringASlideAndASecondOpeningShowsTheSwitchAsLastSet) {
    e2e::Sandbox sandbox;
    sandbox.writeSettings(e2e::menu::menuSettings());
    // The back tap at 30 falls into the slide-in, which ends by 55; the one at 61 meets a panel at
    // rest. The second opening at 120 needs the same 45 frames, so it is at rest by 165 and the
    // dump at 170 is late enough.
    auto result =
        sandbox.run({.script = opened(tapSettings(30, "btnBack") + tapSettings(60, "btnSoundOn") +
                                      tapSettings(61, "btnBack") + tapMenu(120, "btnSettings")),
                     .frames = 170,
                     .dumps = {55, 62, 170}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(e2e::menu::xOf(result.dump(55), kPanel), 0) << "the early back did nothing";
    EXPECT_TRUE(e2e::game::visibleIn(result.dump(55), "dimmer"));
    EXPECT_GT(e2e::menu::xOf(result.dump(62), kPanel), 0) << "the later one slides it out";
    const json& again = result.dump(170);
    // Counting the matches shows that the second opening left no double of the panel or the switch
    // behind.
    EXPECT_EQ(e2e::game::allNamed(again, kPanel).size(), 1u);
    EXPECT_EQ(e2e::game::allNamed(again, "btnSoundOff").size(), 1u);
    EXPECT_EQ(e2e::menu::xOf(again, kPanel), 0);
    EXPECT_TRUE(shown(again, kPanel, "btnSoundOff"));
    EXPECT_FALSE(shown(again, kPanel, "btnSoundOn"));
}

}  // namespace
