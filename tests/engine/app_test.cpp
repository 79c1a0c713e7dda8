/*
 * Runs a whole headless app for a few frames per test and checks how its parts meet: the order of
 * steps in a frame, scene changes, the routing of input between alerts and game, scripts and their
 * records, and the files it writes. A test adjusts a config, builds the app, calls init and then
 * steps with runFrame or lets run loop until something ends it. Time advances by a thirtieth of a
 * second per frame, so timers fire at predictable frames. Callbacks append to logs, and comparing
 * a whole log catches a wrong order and an extra call alike.
 */
#include "engine/app.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "engine/automation.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, since tests compare whole files. A file that cannot be
// opened gives an empty string and no failure, so two missing files would compare equal.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held. The stream is a temporary, so it is flushed and closed at the end
// of the statement, before an app reads the file.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A folder of its own for each test, removed afterwards.
class AppTest : public ::testing::Test {
  protected:
    AppConfig config() const {
        AppConfig c;
        c.headless = true;
        c.documentsDir = dir / "documents";
        c.temporaryDir = dir / "temporary";
        c.resourceDir = TUMBLET_RES_DIR;
        return c;
    }

    test_util::TempDir temp_;
    // Initialised from temp_, which therefore has to be declared first.
    const fs::path& dir = temp_.path();
};

// A scene that logs its handlers and publishes a number for the trace.
class LoggingScene : public Scene {
  public:
    explicit LoggingScene(std::vector<std::string>& log) : log_(log) {}
    void create(const SceneEvent&) override { log_.push_back("create " + name()); }
    void show(const SceneEvent& e) override {
        log_.push_back("show " + name() + " " + toString(e.phase));
    }
    // The two values show how the trace writes numbers: a third comes out as 0.333 and 2.0 as 2.
    void publish(nlohmann::json& out) const override {
        out["third"] = 1.0 / 3;
        out["whole"] = 2.0;
    }

  private:
    std::vector<std::string>& log_;
};

// The factory does not pass the name on, yet the scene logs its registered one, so it has received
// it by the time create() runs.
void registerLoggingScene(App& app, const std::string& name, std::vector<std::string>& log) {
    app.scenes().registerScene(name, [&log] { return std::make_unique<LoggingScene>(log); });
}

TEST_F(AppTest, FrameStepsRunInTheirOrder) {
    App app(config());
    ASSERT_TRUE(app.init());
    std::vector<std::string> log;
    Rect* box = app.stage().root().add<Rect>(10.f, 10.f);
    Subscription hook = app.addInputHook([&] { log.push_back("input"); });
    TimerHandle timer = app.startTimer(10, 1, [&](const TimerEvent&) { log.push_back("timer"); });
    Subscription listener = app.frameListeners().add([&] { log.push_back("frame"); });
    TransitionParams move;
    move.x = 100;
    // Shorter than a frame of 33.3 ms, like the timer above, so start and completion both fall
    // into the single frame run here.
    move.timeMs = 10;
    move.onStart = [&](DisplayObject&) { log.push_back("transition start"); };
    move.onComplete = [&](DisplayObject&) { log.push_back("transition end"); };
    app.transitionTo(*box, move);
    // After the physics step, a falling body's object is already where the step put it.
    Rect* ball = app.stage().root().add<Rect>(10.f, 10.f);
    ASSERT_TRUE(app.physics().addBody(*ball, BodyType::dynamicBody, {ShapeDef{.radius = 5}}));
    app.physics().start();
    // The text depends on where the ball is, so a listener called before the physics step gives
    // the wrong entry even if its place in the log is right.
    Subscription afterPhysics = app.afterPhysicsListeners().add(
        [&] { log.push_back(ball->y() > 0 ? "after physics, moved" : "after physics, unmoved"); });

    app.runFrame();
    EXPECT_EQ(app.clock().frame(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"input", "timer", "frame", "transition start",
                                             "transition end", "after physics, moved"}));
}

// 30 frames make 1000 ms and 1000 / 25 = 40, so the timer must keep its own due times; firing at
// most once a frame would give 30. Frames 1 and 2 reach 33.3 and 66.7 ms and bring one call each
// (25, 50), while frame 3 reaches 100 ms and brings two (75, 100).
TEST_F(AppTest, A25msTimerFires40TimesIn30Frames) {
    App app(config());
    ASSERT_TRUE(app.init());
    int fired = 0;
    std::vector<int> perFrame;
    TimerHandle timer = app.startTimer(25, 0, [&](const TimerEvent&) { ++fired; });
    for (int i = 0; i < 30; ++i) {
        int before = fired;
        app.runFrame();
        perFrame.push_back(fired - before);
    }
    EXPECT_EQ(fired, 40);
    for (int n : perFrame) EXPECT_TRUE(n == 1 || n == 2);
}

TEST_F(AppTest, SceneRequestsRunAfterTheHandlerReturns) {
    App app(config());
    ASSERT_TRUE(app.init());
    std::vector<std::string> log;
    registerLoggingScene(app, "first", log);
    registerLoggingScene(app, "second", log);
    app.scenes().gotoScene("first");
    app.runFrame();
    EXPECT_EQ(app.scenes().currentName(), "first");

    log.clear();
    Rect* box = app.stage().root().add<Rect>(10.f, 10.f);
    // Declared before it is assigned because the callback resets it through a reference.
    Subscription listener;
    listener = app.frameListeners().add([&] {
        listener.reset();
        app.scenes().gotoScene("second");
        log.push_back("still " + app.scenes().currentName());
    });
    TransitionParams p;
    p.alpha = 0.5f;
    p.onStart = [&](DisplayObject&) { log.push_back("transition"); };
    app.transitionTo(*box, p);
    app.runFrame();
    EXPECT_EQ(app.scenes().currentName(), "second");
    // The new scene's show entries lie between its create and the transition, and the test leaves
    // them open. The transition in last place means that the scene changed earlier in the same
    // frame.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "still first");
    EXPECT_EQ(log[1], "create second");
    EXPECT_EQ(log.back(), "transition");
}

// In frame 1 "first" removes itself and "second", whose turn has not come and which is therefore
// skipped; "third" still runs, and "added" waits because it joined during the dispatch. Frame 2
// runs "third" and then "added".
TEST_F(AppTest, FrameListenersMayRemoveAndAddDuringDispatch) {
    App app(config());
    ASSERT_TRUE(app.init());
    std::vector<std::string> log;
    Subscription first, second, added;
    first = app.frameListeners().add([&] {
        log.push_back("first");
        first.reset();
        second.reset();
        added = app.frameListeners().add([&] { log.push_back("added"); });
    });
    second = app.frameListeners().add([&] { log.push_back("second"); });
    Subscription third = app.frameListeners().add([&] { log.push_back("third"); });
    app.runFrame();
    app.runFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "third", "third", "added"}));
}

// The game's back-key handler: the exit alert on the release of "back".
void installExitAlert(App& app, std::vector<int>& choices) {
    // Claims both phases of "back" and passes on everything else. Since the alert opens on the
    // release, it has seen no press, and the same stroke cannot also answer it.
    app.input().addKeyListener([&app, &choices](const KeyEvent& e) {
        if (e.name != "back") return false;
        if (e.phase == KeyPhase::up) {
            app.alerts().show("Tumblet :(", "Do you want to exit?", {"Yes", "No"},
                              [&choices](int choice) { choices.push_back(choice); });
        }
        return true;
    });
}

TEST_F(AppTest, AnOpenAlertTakesKeysAndTouches) {
    App app(config());
    ASSERT_TRUE(app.init());
    std::vector<int> choices;
    installExitAlert(app, choices);
    std::vector<std::string> gameTouches;
    app.input().addTouchListener([&](const TouchEvent& e) {
        gameTouches.push_back(toString(e.phase));
        return true;
    });

    app.injectKey("back", KeyPhase::down);
    EXPECT_FALSE(app.alerts().isOpen());
    app.injectTouch(0, TouchPhase::began, 20, 20);  // under the game when the alert opens
    app.injectKey("back", KeyPhase::up);
    ASSERT_EQ(app.alerts().open().size(), 1u);  // one alert, on the release only

    app.injectTouch(0, TouchPhase::ended, 20, 20);
    app.injectTouch(1, TouchPhase::began, 20, 20);
    app.injectTouch(1, TouchPhase::ended, 20, 20);
    // The opening alert ends the game's touch with a cancel, so the game is not left with a finger
    // down. The real end of touch 0 and all of touch 1 are kept from it.
    EXPECT_EQ(gameTouches, (std::vector<std::string>{"began", "cancelled"}));

    // The volume keys stay the platform's own, alert or not.
    std::vector<std::string> keys;
    const ListenerId volume = app.input().addKeyListener([&](const KeyEvent& e) {
        keys.emplace_back(e.name);
        return false;
    });
    app.injectKey("volumeUp", KeyPhase::down);
    app.injectKey("x", KeyPhase::down);
    EXPECT_EQ(keys, std::vector<std::string>{"volumeUp"});
    app.input().removeListener(volume);

    // Both phases go to the alert, so the game's handler does not see the release and open another
    // one.
    app.injectKey("back", KeyPhase::down);
    app.injectKey("back", KeyPhase::up);  // answers "No", the last button
    EXPECT_EQ(choices, std::vector<int>{2});
    EXPECT_FALSE(app.alerts().isOpen());
    app.runFrame();
    app.injectTouch(0, TouchPhase::began, 20, 20);
    EXPECT_EQ(gameTouches.back(), "began");
}

// The alert is answered with the finger still down. The game saw no beginning of that touch, so it
// must not receive the move or the end either.
TEST_F(AppTest, ATouchThatBeganOnAnAlertStaysWithIt) {
    App app(config());
    ASSERT_TRUE(app.init());
    std::vector<std::string> gameTouches;
    app.input().addTouchListener([&](const TouchEvent& e) {
        gameTouches.push_back(toString(e.phase));
        return true;
    });
    app.alerts().show("t", "m", {"OK"}, nullptr);
    app.injectTouch(0, TouchPhase::began, 20, 20);
    app.alerts().answer(1);
    app.injectTouch(0, TouchPhase::moved, 30, 20);
    app.injectTouch(0, TouchPhase::ended, 30, 20);
    EXPECT_TRUE(gameTouches.empty());
}

TEST_F(AppTest, ScriptDrivesTheRunAndTheRecordReplaysIt) {
    // Each line is a frame number, a command and its arguments; comments and blank lines are
    // skipped. A key's name may hold spaces, with the phase as the last word. The alert answered
    // in frame 4 was opened by the back key in frame 3, and the tap in frame 9 lies beyond the
    // quit, so it is not reached.
    writeFile(dir / "script.txt",
              "# a short session\n"
              "1 tap 100 200\n"
              "\n"
              "2 touch began 10.5 20.25 1\n"
              "2 touch moved 30 40 1\n"
              "3 key back down\n"
              "3 key back up\n"
              "4 alert 2\n"
              "4 key Left Shift down\n"
              "5 touch ended 30 40 1\n"
              "6 quit\n"
              "9 tap 1 1\n");
    // Each call builds a fresh app, so only the script links one run to the next. The log holds
    // frame numbers, so a replay that came a frame late would differ.
    auto play = [&](const fs::path& script, const fs::path& record) {
        AppConfig c = config();
        c.scriptFile = script.string();
        c.recordFile = record.string();
        App app(c);
        std::vector<std::string> log;
        EXPECT_TRUE(app.init());
        std::vector<int> choices;
        installExitAlert(app, choices);
        app.input().addTouchListener([&](const TouchEvent& e) {
            log.push_back(std::to_string(app.clock().frame()) + " " + toString(e.phase) + " " +
                          std::to_string(e.id) + " " + std::to_string(e.x));
            return true;
        });
        // Added after the exit handler, which claims "back", so that key does not show up in the
        // log.
        app.input().addKeyListener([&](const KeyEvent& e) {
            log.push_back(std::to_string(app.clock().frame()) + " " + std::string(e.name));
            return false;
        });
        EXPECT_EQ(app.run(), 0);
        EXPECT_EQ(app.clock().frame(), 6);  // the quit frame ends the run
        EXPECT_EQ(choices, std::vector<int>{2});
        for (int c : choices) log.push_back("choice " + std::to_string(c));
        return log;
    };
    // The first run's record is the second run's script, and the second record must match it byte
    // for byte: replaying a record changes nothing in it.
    auto first = play(dir / "script.txt", dir / "record1.txt");
    auto second = play(dir / "record1.txt", dir / "record2.txt");
    EXPECT_EQ(first, second);
    EXPECT_EQ(readFile(dir / "record1.txt"), readFile(dir / "record2.txt"));
    // The tap has become a begin and an end of touch 0, and the comment, the blank line and the
    // tap after the quit are gone.
    EXPECT_EQ(readFile(dir / "record1.txt"),
              "1 touch began 100 200 0\n"
              "1 touch ended 100 200 0\n"
              "2 touch began 10.5 20.25 1\n"
              "2 touch moved 30 40 1\n"
              "3 key back down\n"
              "3 key back up\n"
              "4 alert 2\n"
              "4 key Left Shift down\n"
              "5 touch ended 30 40 1\n"
              "6 quit\n");
    EXPECT_EQ(first.front(), "1 began 0 100.000000");
}

// The modifiers are those held when an event arrives, not those of the key's press: Return goes
// down with GUI and Shift but, once Shift is let go and Ctrl pressed, comes up with GUI and Ctrl.
TEST_F(AppTest, ScriptKeysAreTranslatedAndCarryModifiersAsWindowKeysDo) {
    writeFile(dir / "script.txt",
              "1 key Escape down\n"
              "1 key VolumeUp down\n"
              "2 key Left GUI down\n"
              "2 key Right Shift down\n"
              "2 key Return down\n"
              "3 key Right Shift up\n"
              "3 key Left Ctrl down\n"
              "3 key Return up\n"
              "4 key Left GUI up\n"
              "4 key Left Ctrl up\n"
              "4 key Return down\n"
              "5 key Return up\n"
              // The window's own: full screen, never seen by the game.
              "5 key Right Alt down\n"
              "5 key Return down\n"
              "6 key Return up\n"
              "6 key Right Alt up\n"
              "6 key F11 down\n"
              "6 key F11 up\n"
              "6 key F11 down\n");
    AppConfig c = config();
    c.scriptFile = (dir / "script.txt").string();
    c.maxFrames = 6;
    App app(c);
    ASSERT_TRUE(app.init());
    std::vector<std::string> log;
    app.input().addKeyListener([&](const KeyEvent& e) {
        if (e.name.find(' ') != std::string_view::npos) return false;  // the modifiers themselves
        log.push_back(std::string(e.name) + " " + toString(e.phase) + " " +
                      std::to_string(e.modifiers));
        return false;
    });
    EXPECT_EQ(app.run(), 0);
    // The Return pressed with Alt is missing together with its release, as are all of F11's
    // events.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "back down 0",
                       "volumeUp down 0",
                       "Return down " + std::to_string(kGui | kShift),
                       "Return up " + std::to_string(kGui | kControl),
                       "Return down 0",
                       "Return up 0",
                   }));
    // Alt with Return switches it on, the first F11 off and the second on.
    EXPECT_TRUE(app.fullscreen()) << "switched on, off and on again";
}

TEST_F(AppTest, BadScriptsFailInit) {
    struct Case {
        const char* text;  // nullptr: no file at all
        const char* expected;
    };
    // A missing file is reported by its name, an unknown command by file and line, counted from 1.
    // The second case starts with a valid line, so the 2 has to be the line that failed.
    for (const Case& c :
         {Case{nullptr, "script.txt"}, Case{"1 tap 1 1\n2 jump\n", "script.txt:2"}}) {
        fs::remove(dir / "script.txt");
        if (c.text) writeFile(dir / "script.txt", c.text);
        AppConfig cfg = config();
        cfg.scriptFile = (dir / "script.txt").string();
        App app(cfg);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(app.init());
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.expected), std::string::npos) << err;
        // rfind limited to position 0 finds the prefix only at the very start.
        EXPECT_EQ(err.rfind("tumblet: ", 0), 0u) << err;
    }
}

TEST_F(AppTest, RunStopsAfterTheLastFrameOrAnExitRequest) {
    AppConfig c = config();
    c.maxFrames = 7;
    App limited(c);
    ASSERT_TRUE(limited.init());
    EXPECT_EQ(limited.run(), 0);
    EXPECT_EQ(limited.clock().frame(), 7);

    App asked(config());
    ASSERT_TRUE(asked.init());
    // Due at 100 ms, which frame 3 reaches (3 * 33.3). No frame follows the one in which the exit
    // is asked for.
    TimerHandle exit = asked.startTimer(100, 1, [&](const TimerEvent&) { asked.requestExit(); });
    EXPECT_EQ(asked.run(), 0);
    EXPECT_EQ(asked.clock().frame(), 3);
}

TEST_F(AppTest, AQuitFromTheSystemEndsTheRunAtTheNextFrame) {
    App app(config());
    ASSERT_TRUE(app.init());
    // As SDL's handler of an interrupt signal would: two events, both taken in one frame.
    TimerHandle quit = app.startTimer(100, 1, [&](const TimerEvent&) {
        SDL_Event event{};
        event.type = SDL_USEREVENT;
        // SDL copies the event into its queue, so the same variable can be changed and pushed
        // again.
        SDL_PushEvent(&event);
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    });
    EXPECT_EQ(app.run(), 0);
    // The events are pushed by a timer in frame 3 and taken in frame 4, so a system quit ends the
    // run one frame later than requestExit does.
    EXPECT_EQ(app.clock().frame(), 4);
    SDL_Event left;
    // Peeks without removing. The queue belongs to the process and not to one app, so an event
    // left in it could reach an app built by a later test.
    EXPECT_EQ(SDL_PeepEvents(&left, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
}

TEST_F(AppTest, DumpDescribesTheFrame) {
    AppConfig c = config();
    c.windowWidth = 1200;
    c.windowHeight = 1920;
    c.dumps = {{2, (dir / "frame2.json").string()}};
    App app(c);
    ASSERT_TRUE(app.init());
    std::vector<std::string> log;
    registerLoggingScene(app, "sceneMenu", log);
    app.scenes().gotoScene("sceneMenu");
    app.audio().setVolume(1, 0.7f);
    app.alerts().show("Tumblet :(", "Do you want to exit?", {"Yes", "No"}, nullptr);
    app.runFrame();
    app.runFrame();

    auto dump = nlohmann::ordered_json::parse(readFile(dir / "frame2.json"));
    std::vector<std::string> keys;
    // ordered_json keeps the file's own order, so this checks the order of the keys as well as
    // their presence.
    for (auto& [key, value] : dump.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"frame", "timeMs", "scene", "stage", "window",
                                              "lifecycle", "audio", "alerts", "root", "overlay"}));
    EXPECT_EQ(dump["frame"], 2);
    // Two frames of 33.333 ms, rounded to three decimals.
    EXPECT_EQ(dump["timeMs"], 66.667);
    EXPECT_EQ(dump["scene"], "sceneMenu");
    // There are 1920 / 960 = 2 pixels to the unit, so the width shows 1200 / 2 = 600 units, 30
    // more on each side than the content.
    EXPECT_EQ(dump["stage"],
              nlohmann::ordered_json::parse(R"({"contentWidth": 540, "contentHeight": 960,
                  "visibleWidth": 600, "visibleHeight": 960,
                  "screenOriginX": -30, "screenOriginY": 0})"));
    EXPECT_EQ(dump["window"], nlohmann::ordered_json::parse(
                                  R"({"width": 1200, "height": 1920, "fullscreen": false})"));
    ASSERT_EQ(dump["audio"].size(), 32u);
    // Channels count from 1, so channel 1 is at index 0. Its volume has to be rounded for the
    // dump, since 0.7f widened to double is not equal to 0.7.
    EXPECT_EQ(dump["audio"][0],
              nlohmann::ordered_json::parse(
                  R"({"channel": 1, "volume": 0.7, "playing": false, "file": null})"));
    EXPECT_EQ(dump["audio"][31]["channel"], 32);
    EXPECT_EQ(dump["alerts"], nlohmann::ordered_json::parse(
                                  R"([{"title": "Tumblet :(", "message": "Do you want to exit?",
                                      "buttons": ["Yes", "No"]}])"));
    EXPECT_EQ(dump["root"]["type"], "group");
    // No frame has run since the dump, so the app still describes the same state; the file only
    // adds a newline.
    EXPECT_EQ(readFile(dir / "frame2.json"), app.dumpJson() + "\n");
}

TEST_F(AppTest, SameInputTwiceGivesTheSameBytes) {
    writeFile(dir / "script.txt", "1 tap 270 480\n3 key back up\n");
    auto play = [&](const std::string& tag) {
        AppConfig c = config();
        c.seed = 42;
        c.scriptFile = (dir / "script.txt").string();
        c.maxFrames = 4;
        c.dumps = {{3, (dir / (tag + ".json")).string()}};
        c.tracePath = (dir / (tag + ".trace")).string();
        App app(c);
        EXPECT_TRUE(app.init());
        std::vector<std::string> log;
        registerLoggingScene(app, "scene", log);
        app.scenes().gotoScene("scene");
        Rect* r = app.stage().root().add<Rect>(100.f, 50.f);
        r->setName("box");
        // The position comes from the seeded generator and ends up in the dump, so a run that drew
        // another number would give other bytes.
        r->setX(static_cast<float>(app.random().unit() * 540));
        app.run();
    };
    play("a");
    play("b");
    // Needed because readFile gives the same empty string for two missing files, which would pass
    // as equal.
    EXPECT_FALSE(readFile(dir / "a.json").empty());
    EXPECT_EQ(readFile(dir / "a.json"), readFile(dir / "b.json"));
    EXPECT_EQ(readFile(dir / "a.trace"), readFile(dir / "b.trace"));
    std::string trace = readFile(dir / "a.trace");
    EXPECT_EQ(trace.substr(0, trace.find('\n')),
              R"({"frame":1,"scene":"scene","third":0.333,"whole":2})");
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 4);
}

TEST_F(AppTest, ScreenshotOfAFrameIsAPng) {
    AppConfig c = config();
    c.screenshots = {{2, (dir / "shot.png").string()}};
    c.maxFrames = 3;
    App app(c);
    ASSERT_TRUE(app.init());
    Rect* r = app.stage().root().add<Rect>(200.f, 200.f);
    r->setPosition(270, 480);
    r->setFill({1, 0, 0, 1});
    app.run();
    std::string png = readFile(dir / "shot.png");
    // Longer than the eight-byte PNG signature, whose second to fourth bytes spell the letters
    // looked for next.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_FALSE(fs::exists(dir / "shot.png.part"));
}

TEST_F(AppTest, InputHooksRunAfterTheScriptAndMayRemoveThemselves) {
    writeFile(dir / "script.txt", "1 key A down\n2 key B down\n");
    AppConfig c = config();
    c.scriptFile = (dir / "script.txt").string();
    App app(c);
    ASSERT_TRUE(app.init());
    std::vector<std::string> log;
    app.input().addKeyListener([&](const KeyEvent& e) {
        log.push_back(std::string(e.name));
        return true;
    });
    Subscription hook, later;
    // In frame 1 the script's key comes before this hook, which removes itself while running. The
    // hook it adds waits for frame 2, where it again follows the script's key.
    hook = app.addInputHook([&] {
        log.push_back("hook");
        hook.reset();
        later = app.addInputHook([&] { log.push_back("later hook"); });
    });
    app.runFrame();
    app.runFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"A", "hook", "B", "later hook"}));
}

}  // namespace
}  // namespace engine
