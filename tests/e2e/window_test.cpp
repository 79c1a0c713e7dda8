// The window's habits through the real executable: full screen on F11 and Alt+Enter, remembered
// with the window's size and place in the state file, and a headless run that leaves it alone.
// Windowed runs use SDL's dummy video driver, whose one display is 1024 x 768.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/e2e_util.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The fitted window on the dummy display: 540 x 960 scaled to its height less a title bar.
constexpr int kFittedWidth = 405, kFittedHeight = 720;

// Creates the folder first, since a stream can't open a file in a folder that doesn't exist. The
// stream is a temporary, so the file is closed and complete before the game starts. Binary mode
// keeps the bytes as given, for the test that compares them afterwards.
void writeState(const e2e::Sandbox& sandbox, const std::string& text) {
    fs::create_directories(sandbox.windowStateFile().parent_path());
    std::ofstream(sandbox.windowStateFile(), std::ios::binary) << text;
}

// With exceptions turned off, a missing or broken file gives a discarded value instead of a parse
// error thrown from here.
json savedState(const e2e::Sandbox& sandbox) {
    return json::parse(e2e::readFile(sandbox.windowStateFile()).value_or(""), nullptr, false);
}

// A dump without a window entry gives an empty object, which equals none of the expected windows.
json windowOf(const e2e::RunResult& result, int frame) {
    return result.dump(frame).value("window", json::object());
}

// Two runs share one sandbox, so the state file written by the first is what the second starts
// from. The first goes to full screen with F11, the second must open in it and leave it with
// Alt+Enter.
TEST(Window, F11AndAltEnterSwitchFullScreenLetterboxedAndTheChoiceIsRemembered) {
    e2e::Sandbox sandbox;
    auto first = sandbox.run({.script = "5 key F11 down\n6 key F11 up\n",
                              .frames = 10,
                              .dumps = {3, 10},
                              .windowed = true});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(windowOf(first, 3),
              json({{"width", kFittedWidth}, {"height", kFittedHeight}, {"fullscreen", false}}));
    EXPECT_EQ(windowOf(first, 10), json({{"width", 1024}, {"height", 768}, {"fullscreen", true}}));
    // The whole desktop, the content area letterboxed in its middle.
    EXPECT_EQ(first.dump(10)["stage"].value("visibleWidth", 0.0), 1280.0);
    // The scale is 768 / 960 = 0.8, so 1024 pixels show 1280 units, and the 540 wide content is
    // centred by starting the screen at (540 - 1280) / 2 = -370.
    EXPECT_EQ(first.dump(10)["stage"].value("screenOriginX", 0.0), -370.0);
    const json saved = savedState(sandbox);
    EXPECT_EQ(saved.value("fullscreen", false), true);
    // Saving 1024 here would lose the size to return to; the second run relies on it when it
    // leaves full screen.
    EXPECT_EQ(saved.value("width", 0), kFittedWidth) << "the window's own size is kept";

    auto second = sandbox.run({.script = "5 key Left Alt down\n6 key Return down\n"
                                         "7 key Return up\n8 key Left Alt up\n",
                               .frames = 10,
                               .dumps = {2, 10},
                               .windowed = true});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(windowOf(second, 2).value("fullscreen", false), true) << "remembered";
    EXPECT_EQ(windowOf(second, 10),
              json({{"width", kFittedWidth}, {"height", kFittedHeight}, {"fullscreen", false}}));
    // The default is the wrong answer, so a file without the key fails.
    EXPECT_EQ(savedState(sandbox).value("fullscreen", true), false);
}

// Enter answers an alert with its first button, and the exit alert's first is "Yes".
TEST(Window, AltEnterOnTheExitAlertSwitchesFullScreenAndLeavesTheAlertOpen) {
    // The back key opens the alert, then both ways of switching are tried while it is open. The
    // key for Enter is also the alert's answer, so the Alt combination must be taken before the
    // alert sees it.
    e2e::Sandbox sandbox;
    auto result = sandbox.run({.script = "3 key back down\n4 key back up\n"
                                         "6 key Right Alt down\n7 key Return down\n"
                                         "8 key Return up\n9 key Right Alt up\n"
                                         "11 key F11 down\n12 key F11 up\n"
                                         "14 key Return down\n15 key Return up\n",
                               .frames = 30,
                               .dumps = {10, 13, 20}});
    ASSERT_EQ(result.status, 0) << result.err;
    // Alt+Enter has turned full screen on by frame 10 and F11 has turned it off again by 13; the
    // single alert has to outlast both.
    for (int frame : {10, 13}) {
        EXPECT_EQ(result.dump(frame).value("alerts", json::array()).size(), 1u) << frame;
        EXPECT_EQ(windowOf(result, frame).value("fullscreen", false), frame == 10) << frame;
    }
    // Enter alone answers the focused button, No: the alert closes and the game goes on.
    ASSERT_EQ(result.dumps.count(20), 1u) << "Enter alone must not quit";
    EXPECT_TRUE(result.dump(20).value("alerts", json::array()).empty());
}

// The place can't be read from the dump's window entry, so it is checked through the file written
// back after the run.
TEST(Window, SizeAndPlaceComeBackAsTheyWereLeft) {
    e2e::Sandbox sandbox;
    writeState(sandbox, R"({"width":300,"height":500,"x":100,"y":50,"fullscreen":false})");
    auto result = sandbox.run({.frames = 3, .dumps = {2}, .windowed = true});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(windowOf(result, 2), json({{"width", 300}, {"height", 500}, {"fullscreen", false}}));
    EXPECT_EQ(
        savedState(sandbox),
        json({{"width", 300}, {"height", 500}, {"x", 100}, {"y", 50}, {"fullscreen", false}}));
}

// Size and place are judged separately: the place lies far outside the 1024 x 768 display and is
// dropped, while the 300 x 500 size is kept. The new place is (1024 - 300) / 2 = 362 and (768 -
// 500) / 2 = 134.
TEST(Window, APlaceOffEveryDisplayIsNotUsed) {
    e2e::Sandbox sandbox;
    writeState(sandbox, R"({"width":300,"height":500,"x":5000,"y":-4000,"fullscreen":false})");
    auto result = sandbox.run({.frames = 3, .dumps = {2}, .windowed = true});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(windowOf(result, 2).value("width", 0), 300) << "the size still is";
    const json saved = savedState(sandbox);
    EXPECT_EQ(saved.value("x", 0), (1024 - 300) / 2) << "centred on the display";
    EXPECT_EQ(saved.value("y", 0), (768 - 500) / 2);
}

TEST(Window, ADamagedStateFileIsIgnoredAndWrittenAnew) {
    // One fault in each text: empty, cut short, not an object, a width that is a string, a width
    // too small, a `fullscreen` that is no boolean, and an x without its y. A single fault
    // discards the whole state, so a valid height of 500 beside it isn't used either.
    for (const std::string text :
         {"", "{\"width\":300", "[300, 500]", R"({"width":"300","height":500,"fullscreen":false})",
          R"({"width":10,"height":500,"fullscreen":false})",
          R"({"width":300,"height":500,"fullscreen":"yes"})",
          R"({"width":300,"height":500,"fullscreen":false,"x":100})"}) {
        SCOPED_TRACE(text);
        // A fresh sandbox for each text, so that the state written anew after one can't help the
        // next.
        e2e::Sandbox sandbox;
        writeState(sandbox, text);
        auto result = sandbox.run({.frames = 3, .dumps = {2}, .windowed = true});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(
            windowOf(result, 2),
            json({{"width", kFittedWidth}, {"height", kFittedHeight}, {"fullscreen", false}}));
        EXPECT_EQ(savedState(sandbox).value("width", 0), kFittedWidth);
    }
}

// The option replaces the state as a whole: besides the size, the remembered full screen is not
// applied either.
TEST(Window, TheWindowOptionWinsOverTheRememberedState) {
    e2e::Sandbox sandbox;
    writeState(sandbox, R"({"width":300,"height":500,"fullscreen":true})");
    auto result = sandbox.run({.frames = 3, .dumps = {2}, .window = "600x400", .windowed = true});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(windowOf(result, 2), json({{"width", 600}, {"height", 400}, {"fullscreen", false}}));
}

TEST(Window, AHeadlessRunNeitherReadsNorWritesTheState) {
    e2e::Sandbox sandbox;
    // F11 is pressed because switching is what a windowed run remembers; even so, no file may
    // appear.
    auto fresh = sandbox.run({.script = "2 key F11 down\n3 key F11 up\n", .frames = 5});
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_FALSE(fs::exists(sandbox.windowStateFile()));

    // Differs from the headless defaults in size and in full screen, so having read it would show
    // at frame 1.
    const std::string text = R"({"width":300,"height":500,"fullscreen":true})";
    writeState(sandbox, text);
    auto result =
        sandbox.run({.script = "2 key F11 down\n3 key F11 up\n", .frames = 5, .dumps = {1, 5}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(windowOf(result, 1), json({{"width", 540}, {"height", 960}, {"fullscreen", false}}));
    EXPECT_EQ(windowOf(result, 5).value("fullscreen", false), true);
    // Compares the raw text, so even rewriting the same values in another layout would fail. A
    // deleted file fails too, as an empty optional doesn't equal a string.
    EXPECT_EQ(e2e::readFile(sandbox.windowStateFile()), text);
}

}  // namespace
