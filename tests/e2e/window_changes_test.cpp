// The window changed under the game at every moment, headless through the script's window
// events: resized, switched to and from full screen, unfocused and minimised. A run goes on as if
// nothing happened and ends with the same score; what hangs from the screen's edges follows them
// at once, and nothing of the world, hidden or off the screen shows in the bars.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_util.h"
#include "e2e/game_e2e.h"
#include "e2e/menu_e2e.h"

namespace {

using e2e::findByName;
using e2e::RunOptions;
using e2e::Sandbox;
using namespace e2e::game;
using nlohmann::json;

// Edges in content units, the 540 x 960 space the layout is measured in, with y growing downwards.
// Edges are kept instead of a size because the checks below often compare just one side with the
// same side of the screen.
struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// Takes the four numbers of `bounds` in the order left, top, right, bottom. `at` throws when the
// object has no bounds, so such a dump fails the test instead of passing as a box of zeros.
Box boxOf(const json& object) {
    const json& b = object.at("bounds");
    return {b[0].get<double>(), b[1].get<double>(), b[2].get<double>(), b[3].get<double>()};
}

// The origin is the screen's top-left corner in content units. It turns negative when the window
// shows more than the content area, since that area stays centred and the surplus is split between
// both sides.
Box screenOf(const json& dump) {
    const json& stage = dump.at("stage");
    const double left = stage.value("screenOriginX", 0.0), top = stage.value("screenOriginY", 0.0);
    return {left, top, left + stage.value("visibleWidth", 0.0),
            top + stage.value("visibleHeight", 0.0)};
}

// The screen of a window of this size, in content units.
Box screenOfWindow(double w, double h) {
    // The smaller ratio makes the whole 540 x 960 area fit, and the other direction gets the
    // surplus. For 1280 x 800, k = min(2.37, 0.833) = 0.833, so vw = 1536 and vh = 960.
    const double k = std::min(w / 540, h / 960);
    const double vw = w / k, vh = h / k;
    // Half the surplus goes on each side: a width of 1536 gives left = (540 - 1536) / 2 = -498 and
    // right = 1038, while a height of 960 leaves top at 0 and bottom at 960.
    return {(540 - vw) / 2, (960 - vh) / 2, (540 + vw) / 2, (960 + vh) / 2};
}

// In content units. Box edges come out of divisions by the window's scale, so they are compared
// with a small slack and not for exact equality.
constexpr double kTol = 0.01;

void expectSameBox(const Box& a, const Box& b, const std::string& what) {
    EXPECT_NEAR(a.left, b.left, kTol) << what;
    EXPECT_NEAR(a.top, b.top, kTol) << what;
    EXPECT_NEAR(a.right, b.right, kTol) << what;
    EXPECT_NEAR(a.bottom, b.bottom, kTol) << what;
}

// A background picture (the game's backdrop, the menu's meadow: 1708 x 960) over the whole
// screen with its shape kept, its bottom on the screen's.
void expectCovers(const Box& b, const Box& screen, const std::string& what) {
    // The sides and the top may stick out past the screen but must not fall short of it. At 1920 x
    // 1080 the screen is 1706.67 units wide, so a 1708 wide picture at its natural size just
    // covers it.
    EXPECT_LE(b.left, screen.left + kTol) << what;
    EXPECT_GE(b.right, screen.right - kTol) << what;
    EXPECT_LE(b.top, screen.top + kTol) << what;
    // The one edge that has to match: any surplus height must spill over the top, or the ground in
    // the picture would shift against the screen's bottom.
    EXPECT_NEAR(b.bottom, screen.bottom, kTol) << what;
    // A picture stretched to the screen would pass the edge checks above, so the proportions,
    // about 1.779, are checked apart.
    EXPECT_NEAR((b.right - b.left) / (b.bottom - b.top), 1708.0 / 960, 1e-3) << what;
}

// What a run shows of itself in a dump, against the screen the window gives now and the one the
// run was built for.
void expectRunLaidOut(const json& dump, const Box& builtFor, const std::string& when) {
    // Names the frame in each failure below, as the callers run this for several dumps in a row.
    SCOPED_TRACE(when);
    const Box screen = screenOf(dump);
    const json* panel = findByName(dump, "scorePanel");
    const json* pauser = findByName(dump, "PAUSER");
    const json* toucher = findByName(dump, "screenToucher");
    const json* world = findByName(dump, "world");
    const json* background = findByName(dump, "background");
    // Guards the dereferences below. A failed ASSERT returns from this helper only, so the calling
    // test goes on with its next dump.
    ASSERT_TRUE(panel && pauser && toucher && world && background);
    EXPECT_NEAR(boxOf(*panel).right, screen.right, kTol);
    // The content's top, not `screen.top`. The two agree while the window is at least as wide in
    // shape as 540 x 960: at 1280 x 800 the visible height is exactly 960, so the screen starts at
    // 0.
    EXPECT_NEAR(boxOf(*panel).top, 0, kTol);
    const Box icon = boxOf(*pauser);
    EXPECT_GE(icon.left, screen.left);
    EXPECT_LT(icon.right, screen.left + 200) << "in the top-left corner";
    // Compares widths alone: the touch area has to grow with the window, or touches near the new
    // edges would miss it.
    EXPECT_NEAR(boxOf(*toucher).right - boxOf(*toucher).left, screen.right - screen.left, kTol);
    // The world shows in the area it was built for, however large the screen is now.
    expectSameBox({world->value("x", 0.0), world->value("y", 0.0),
                   world->value("x", 0.0) + world->value("clipWidth", 0.0),
                   world->value("y", 0.0) + world->value("clipHeight", 0.0)},
                  builtFor, "world");
    expectCovers(boxOf(*background), screen, "the background");
    // This dialog also carries the results, so the check covers a finished run as well as a paused
    // one. It is skipped for frames in which the dialog doesn't show.
    if (visibleIn(dump, "pauseDialog")) {
        const json* dialog = findByName(dump, "pauseDialog");
        // The dimmer is found by position, as the dialog's first child. Putting another node in
        // front of it would make this check measure the wrong one.
        const json* dimmer =
            dialog && !(*dialog)["children"].empty() ? &(*dialog)["children"][0] : nullptr;
        ASSERT_TRUE(dimmer);
        expectSameBox(boxOf(*dimmer), screen, "the dialog's dimmer");
    }
}

// One script event, ended by a newline so that events can be joined with `+`: line(35, "focus
// lost") gives "35 focus lost" and a line break.
std::string line(int frame, const std::string& what) {
    return std::to_string(frame) + " " + what + "\n";
}

// Each case is played twice. The undisturbed flight supplies the script, the launch and end frames
// and the score; the same script with the window changes added must then reach the same end frame
// and score. This works only if the game is deterministic from frame to frame, with nothing in the
// simulation depending on the window's present size.
TEST(WindowChanges, ARunResizedOrSwitchedToFullScreenAtAnyMomentEndsWithTheSameScore) {
    struct Case {
        const char* name;
        const char* window;  // the run is built in it
        // Each change at a frame counted from the launch (negative: while aiming), or from the
        // end of the run when `afterEnd`.
        std::vector<std::pair<int, std::string>> changes;
        bool afterEnd = false;
    };
    const Case cases[] = {
        {"shrunk while aiming", "1280x800", {{-5, "resize 540 960"}}},
        {"shrunk in flight", "1280x800", {{5, "resize 540 960"}}},
        {"grown in flight", "540x960", {{5, "resize 1920 1080"}}},
        {"full screen and back in flight",
         "1280x800",
         {{3, "fullscreen on"}, {40, "fullscreen off"}}},
        {"full screen left, then shrunk",
         "1280x800",
         {{-2, "fullscreen on"}, {10, "fullscreen off"}, {20, "resize 540 960"}}},
        {"grown under the results", "540x960", {{5, "resize 1280 800"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        sandbox.writeSettings(baseSettings());
        // Played in the case's own starting window, so that the two flights differ in nothing but
        // the changes.
        const PlayedFlight base = playLongFlight(sandbox, c.window);
        // Without a finished flight there is no end frame to compare with or to count `afterEnd`
        // changes from.
        ASSERT_GT(base.end, base.launch);
        ASSERT_GT(base.launch, 0);

        std::string script = base.script;
        std::vector<int> dumps;
        for (const auto& [at, change] : c.changes) {
            // With a launch at frame 60, -5 gives frame 55, during the aiming, and 40 gives frame
            // 100. In-flight offsets count on the flight lasting longer than they do.
            const int frame = (c.afterEnd ? base.end : base.launch) + at;
            // Added after the base script even when the frame lies before the launch: what counts
            // is the frame number, not the line's place in the script.
            script += line(frame, change);
            // Dumped on the very frame of the change, so a layout that catches up a frame later
            // fails.
            dumps.push_back(frame);
        }
        // One more look once the results are up. It comes after the `afterEnd` change too, which
        // is made at end + 5.
        dumps.push_back(base.end + 10);
        RunOptions options = gameRun(script, base.end + 12);
        options.window = c.window;
        options.dumps = dumps;
        auto result = sandbox.run(options);
        ASSERT_EQ(result.status, 0) << result.err;
        // A run that never ends reads as 0, which can't match, because the end was checked to lie
        // after a launch above 0.
        EXPECT_EQ(firstFrame(result, "isRunOver").value_or(0), base.end);
        // Compared exactly: a score that is merely close would mean that the window change had
        // leaked into the simulation.
        EXPECT_EQ(traceAt(result, base.end).value("score", -2.0), base.score);

        int w = 0, h = 0;
        // Reads the starting window, not the changed one, since the world keeps the area it was
        // built for. "1280x800" expects the world from -498 to 1038 in every dump of that case,
        // also after shrinking to 540 x 960.
        ASSERT_EQ(std::sscanf(c.window, "%dx%d", &w, &h), 2);
        for (int frame : dumps)
            expectRunLaidOut(result.dump(frame), screenOfWindow(w, h),
                             "frame " + std::to_string(frame));
        EXPECT_TRUE(visibleIn(result.dump(base.end + 10), "pauseDialog")) << "the results";
    }
}

// Takes two runs, because the icon's place after the shrink is not known beforehand: the first
// stops just after the resize and dumps the layout, the second repeats the same frames and taps
// where the icon was found.
TEST(WindowChanges, ThePauseIconStillPausesAfterTheWindowShrankMidFlight) {
    Sandbox sandbox;
    const PlayedFlight base = playLongFlight(sandbox, "1280x800");
    ASSERT_GT(base.launch, 0);
    const int shrunk = base.launch + 5;
    auto first = sandbox.run([&] {
        // The run needs to last only until the dump that is wanted from it.
        RunOptions o = gameRun(base.script + line(shrunk, "resize 540 960"), shrunk + 1);
        o.window = "1280x800";
        o.dumps = {shrunk + 1};
        return o;
    }());
    const std::string tap = tapOn(first.dump(shrunk + 1), "PAUSER", shrunk + 3);
    // An empty string stands for a tap that could not be made; without this check the second run
    // would go untapped and fail for a less obvious reason.
    ASSERT_FALSE(tap.empty());

    RunOptions options = gameRun(base.script + line(shrunk, "resize 540 960") + tap, shrunk + 20);
    options.window = "1280x800";
    // One frame after the tap at shrunk + 3, so the pause has to come up promptly.
    options.dumps = {shrunk + 4};
    auto result = sandbox.run(options);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(visibleIn(result.dump(shrunk + 4), "pauseDialog"));
    // Paused: the rock stands still.
    EXPECT_EQ(traceAt(result, shrunk + 6).value("rockX", 0.0),
              traceAt(result, shrunk + 19).value("rockX", 1.0));
}

// Each interruption is run once to see the pause hold and once more to leave it through the
// dialog's button. The second run needs the first one's dump to know where that button is.
TEST(WindowChanges, LosingTheFocusOrBeingMinimisedPausesAimingAndFlightButNotTheResults) {
    struct Case {
        const char* name;
        const char* change;
        int at;  // from the launch; negative: while aiming
    };
    const Case cases[] = {
        {"focus lost while aiming", "focus lost", -3},
        {"minimised in flight", "window hidden", 10},
        {"focus lost in flight", "focus lost", 10},
    };
    Sandbox sandbox;
    const PlayedFlight base = playLongFlight(sandbox, "540x960");
    ASSERT_GT(base.end, base.launch);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int at = base.launch + c.at;
        RunOptions options = gameRun(base.script + line(at, c.change), at + 40);
        // The frame before shows that the change itself brought the dialog up; the one 30 frames
        // later supplies the button's place after the dialog has had time to settle.
        options.dumps = {at - 1, at + 1, at + 30};
        auto result = sandbox.run(options);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_FALSE(visibleIn(result.dump(at - 1), "pauseDialog"));
        EXPECT_TRUE(visibleIn(result.dump(at + 1), "pauseDialog"));
        EXPECT_TRUE(visibleIn(result.dump(at + 1), "btnResume"));
        EXPECT_FALSE(visibleIn(result.dump(at + 1), "powerBarGroup"));
        // The two defaults differ on purpose: if `rockX` were missing from both traces, 0 and 1
        // would not compare equal. Further down, `isRunOver` defaults to true for the same reason.
        EXPECT_EQ(traceAt(result, at + 2).value("rockX", 0.0),
                  traceAt(result, at + 30).value("rockX", 1.0))
            << "the run holds still";
        EXPECT_FALSE(traceAt(result, at + 30).value("isRunOver", true));

        // The dialog leads back: a flight goes on and ends by its rules; the aim, whose grab the
        // focus took away, starts again with the power bar.
        const std::string resume = tapOn(result.dump(at + 30), "btnResume", at + 32);
        ASSERT_FALSE(resume.empty());
        // The pause lasts from `at` until the tap at at + 32, so a resumed flight ends later than
        // base.end. The 600 extra frames leave room for that.
        RunOptions resumed = gameRun(base.script + line(at, c.change) + resume, base.end + 600);
        resumed.dumps = {at + 34};
        auto after = sandbox.run(resumed);
        ASSERT_EQ(after.status, 0) << after.err;
        EXPECT_FALSE(visibleIn(after.dump(at + 34), "pauseDialog"));
        // A resumed flight is only required to end. Its score isn't compared, unlike in the
        // resizing test.
        if (c.at < 0)
            EXPECT_TRUE(visibleIn(after.dump(at + 34), "powerBarGroup"));
        else
            EXPECT_TRUE(firstFrame(after, "isRunOver").has_value());
    }

    // At the results there is nothing to pause: the results stay.
    RunOptions options = gameRun(
        base.script + line(base.end + 5, "focus lost") + line(base.end + 6, "window hidden"),
        base.end + 10);
    // Three frames after the second event, time enough for a wrongly opened pause to show.
    options.dumps = {base.end + 9};
    auto result = sandbox.run(options);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(visibleIn(result.dump(base.end + 9), "pauseDialog"));
    // The dialog is up in both states, so the resume button is what tells a pause from the
    // results.
    EXPECT_FALSE(visibleIn(result.dump(base.end + 9), "btnResume")) << "the results, not the pause";
}

// Steps through the four states at frames 20, 40, 60 and 61, with a dump between or after them.
// Losing the focus alone must not silence the game; being hidden must, until the window is shown
// again.
TEST(WindowChanges, TheMenuMusicPlaysOnUnfocusedAndFallsSilentWhileMinimised) {
    Sandbox sandbox;
    auto result = sandbox.run({.script = "20 focus lost\n40 window hidden\n60 window shown\n"
                                         "61 focus gained\n",
                               .frames = 70,
                               .dumps = {19, 30, 50, 65}});
    ASSERT_EQ(result.status, 0) << result.err;
    struct Expect {
        int frame;
        bool focused, shown;
    };
    // The first entry names its type so that the list's type can be deduced. At frame 50 the focus
    // is still off because it was lost at 20 and comes back only at 61.
    for (const Expect& e :
         {Expect{19, true, true}, {30, false, true}, {50, false, false}, {65, true, true}}) {
        SCOPED_TRACE(e.frame);
        const json& dump = result.dump(e.frame);
        // Each default is the opposite of the expected value, so a key missing from the dump fails
        // the check.
        EXPECT_EQ(dump["lifecycle"].value("focused", !e.focused), e.focused);
        EXPECT_EQ(dump["lifecycle"].value("shown", !e.shown), e.shown);
        EXPECT_EQ(dump["lifecycle"].value("silenced", e.shown), !e.shown);
        EXPECT_TRUE(e2e::menu::playing(dump, "sounds/backsound00.mp3")) << "the tune holds on";
    }
}

// The window changes while the panel slides in, rests, slides out and is parked. A panel parked at
// a fixed place would come into view as the window grows: from 1280 x 800 to 1920 x 1080 the right
// edge moves from 1038 to 1123.33, uncovering 85 units.
TEST(WindowChanges, MenuPanelsRestingOrSlidingStayOffTheScreenAsTheWindowChanges) {
    using e2e::menu::tapMenu;
    using e2e::menu::tapUpgrade;
    Sandbox sandbox;
    sandbox.writeSettings(e2e::menu::menuSettings());
    // Opened at frame 10 and at rest from 55; sent back at 70, sliding out until 85.
    const std::string script = tapMenu(10, "btnUpgrade") + "30 resize 1280 800\n" +
                               tapUpgrade(70, "btnBack") + "75 resize 1920 1080\n" +
                               "100 resize 720 960\n" + "110 fullscreen on\n";
    auto result =
        sandbox.run({.script = script, .frames = 120, .dumps = {31, 60, 76, 90, 101, 111}});
    ASSERT_EQ(result.status, 0) << result.err;
    // 31 and 76 fall in the slides, each one frame after a resize; 60 is the panel at rest; 90,
    // 101 and 111 follow its return, the last two each a frame after another change.
    for (int frame : {31, 60, 76, 90, 101, 111}) {
        SCOPED_TRACE(frame);
        const json& dump = result.dump(frame);
        const Box screen = screenOf(dump);
        const json* panel = findByName(dump, "sceneUpgrade");
        const json* page = findByName(dump, "mainPage");
        const json* dimmer = findByName(dump, "dimmer");
        ASSERT_TRUE(panel && page && dimmer);
        // True for frames 31 and 60. The dimmer is measured in both, so it has to fill the new
        // screen even in the middle of the slide.
        const bool open = frame < 70;
        if (frame == 60) {
            EXPECT_GE(boxOf(*panel).left, screen.left) << "at rest on the screen";
            EXPECT_LE(boxOf(*panel).right, screen.right) << "at rest on the screen";
        }
        // The panel and the main page have swapped places by now. Frame 76 reaches none of these
        // branches, as both are still moving then.
        if (frame >= 90) {
            EXPECT_GE(boxOf(*panel).left, screen.right - kTol) << "off the right edge";
            EXPECT_GE(boxOf(*page).left, screen.left) << "the main page back on the screen";
            EXPECT_LE(boxOf(*page).right, screen.right) << "the main page back on the screen";
        } else if (open && frame >= 55) {
            EXPECT_LE(boxOf(*page).right, screen.left + kTol) << "off the left edge";
        }
        if (open) expectSameBox(boxOf(*dimmer), screen, "the dimmer");
    }
}

// The recording is compared with the script as text, so the events here must stand in frame order
// and in the exact spelling the recorder writes.
TEST(WindowChanges, ScriptedWindowChangesAreRecordedAndReplayTheSame) {
    Sandbox sandbox;
    const std::string script =
        "5 resize 800 600\n8 fullscreen on\n9 fullscreen off\n10 focus lost\n11 window hidden\n"
        "12 window shown\n13 focus gained\n";
    const auto record = sandbox.dir() / "recorded.txt";
    auto result = sandbox.run({.script = script,
                               .frames = 15,
                               .dumps = {7, 8, 14},
                               .extraArgs = {"--record", record.string()}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(e2e::readFile(record).value_or(""), script);
    EXPECT_EQ(result.dump(7)["window"],
              json({{"width", 800}, {"height", 600}, {"fullscreen", false}}));
    // Full screen takes a 1920 x 1080 display in a headless run.
    EXPECT_EQ(result.dump(8)["window"],
              json({{"width", 1920}, {"height", 1080}, {"fullscreen", true}}));
    // Leaving full screen brings back the 800 x 600 set before it, and the focus and visibility
    // events that follow leave the size alone.
    EXPECT_EQ(result.dump(14)["window"],
              json({{"width", 800}, {"height", 600}, {"fullscreen", false}}));
}

// The first frame from `from` on at whose end the run is over.
std::optional<int> overFrom(const e2e::RunResult& result, int from) {
    // `from` skips the ends of earlier runs in the same trace: with a first run over at 400 and
    // the second released at 470, the search from 470 can't return 400.
    for (const json& t : result.trace)
        if (t.value("frame", -1) >= from && t.value("isRunOver", false))
            return t.value("frame", -1);
    return std::nullopt;
}

TEST(WindowChanges, TheAdvertisementAfterTheThirdRunFollowsTheWindow) {
    Sandbox sandbox;
    json settings = baseSettings();
    settings["services"]["other"] = {
        {"adNetworkAppId", "0123456789abcdef01234567"},
        {"adNetworkAppSignature", "0123456789abcdef0123456789abcdef01234567"}};
    sandbox.writeSettings(settings);
    // Three short runs, each restarted from its results; the advertisement comes as the third
    // ends. Each run's end is found by a probing run of the script so far.
    std::string script;
    // `start` is the frame of a run's release and `end` the frame at which it is over; both count
    // from the start of the whole script, not of the run.
    int start = 30, end = 0;
    for (int run = 1; run <= 3; ++run) {
        // The script only grows, so each probe replays the earlier runs and meets the next one in
        // the same state.
        script += releaseAt(start);
        RunOptions probe = gameRun(script, start + 3000);
        auto result = sandbox.run(probe);
        ASSERT_EQ(result.status, 0) << result.err;
        auto over = overFrom(result, start);
        ASSERT_TRUE(over) << "run " << run;
        end = *over;
        // The third run gets no restart, which leaves its end in place for the advertisement.
        if (run == 3) break;
        // The end was unknown in the first probe, so a second one dumps the results to find the
        // button. For an end at 400 it dumps frame 429, taps at 430 and releases the next run at
        // 470.
        probe.frames = end + 30;
        probe.dumps = {end + 29};
        auto results = sandbox.run(probe);
        const std::string restart = tapOn(results.dump(end + 29), "btnRestart", end + 30);
        ASSERT_FALSE(restart.empty()) << "run " << run;
        script += restart;
        start = end + 70;
    }
    script += line(end + 5, "resize 1920 1080");
    RunOptions options = gameRun(script, end + 8);
    options.window = "540x960";
    // One frame on either side of the resize at end + 5, so the same checks hold for the old and
    // the new window.
    options.dumps = {end + 4, end + 6};
    auto result = sandbox.run(options);
    ASSERT_EQ(result.status, 0) << result.err;
    for (int frame : {end + 4, end + 6}) {
        SCOPED_TRACE(frame);
        const json& dump = result.dump(frame);
        const Box screen = screenOf(dump);
        const json* back = findByName(dump, "houseAdBack");
        const json* close = findByName(dump, "houseAdClose");
        ASSERT_TRUE(back && close) << "the advertisement shows";
        expectCovers(boxOf(*back), screen, "the advertisement's picture");
        // 18 units in from both edges: the button's right side is at 522 in the 540 x 960 window
        // and at 1105.33 after the change to 1920 x 1080.
        EXPECT_NEAR(boxOf(*close).right, screen.right - 18, kTol) << "in the top right corner";
        EXPECT_NEAR(boxOf(*close).top, screen.top + 18, kTol) << "in the top right corner";
    }
    // Makes sure that the resize took place; otherwise both dumps could pass in the same window.
    EXPECT_GT(screenOf(result.dump(end + 6)).right, 540) << "grown";
}

}  // namespace
