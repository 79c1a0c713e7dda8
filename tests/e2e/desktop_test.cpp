// The game in a real window on a desktop with a window manager, as a player has it: resized and
// switched to and from full screen in the middle of a flight, minimised, started again where it
// was left, and drawn at one pixel a pixel like the headless render. The desktop is a virtual one
// of the test's own (Xvfb and openbox, driven with xdotool); without those programs the tests
// are skipped.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "e2e/desktop.h"
#include "e2e/e2e_util.h"
#include "e2e/game_e2e.h"
#include "e2e/menu_e2e.h"
#include "e2e/picture.h"

namespace {

using e2e::Picture;
using namespace e2e::game;
using e2e::findByName;
using e2e::RunOptions;
using e2e::Sandbox;
using nlohmann::json;
namespace fs = std::filesystem;

class DesktopTest : public testing::Test {
  protected:
    explicit DesktopTest(e2e::WindowManager manager) : manager_(manager) {}
    void SetUp() override {
        if (auto why = e2e::VirtualDesktop::unavailable()) GTEST_SKIP() << *why;
        desktop_ = std::make_unique<e2e::VirtualDesktop>(manager_);
        ASSERT_TRUE(desktop_->ready()) << "the virtual desktop did not start";
    }
    const std::string& display() const { return desktop_->display(); }

    // Waits until the game's output file (a trace, a record) holds this text; while the game
    // runs it is written to a temporary file beside its name, renamed into place at the end.
    static std::string until(const fs::path& output, const std::string& text) {
        return "until cat " + outputFiles(output) + " 2>/dev/null | grep -qs '" + text +
               "'; do sleep 0.02; done; ";
    }
    // The game's window once its frames run (a renderer may make the window again as it
    // starts), focused; then `actions`, shell commands with $W for the window and these:
    //   geometry       the window's place and size, "X,Y WxH"
    //   untilSize WxH  waits until the window has this size
    //   afterFrames N  waits until the game has run N frames more
    //   lastFrame      the last frame the game has traced
    //   quitGame       ends the game as the desktop does at its log-out
    // Every step waits for what the one before it did, never for a time.
    std::string withWindow(const fs::path& trace, const std::string& actions) const {
        const std::string focus =
            manager_ == e2e::WindowManager::none ? "windowfocus" : "windowactivate";
        return "lastFrame() { cat " + outputFiles(trace) +
               " 2>/dev/null | grep -o '^{\"frame\":[0-9]*' | tail -1 | tr -dc 0-9; }; "
               "afterFrames() { f=$(lastFrame); "
               "until [ \"$(lastFrame)\" -ge $((${f:-0} + $1)) ]; do sleep 0.02; done; }; "
               "geometry() { xwininfo -id $W | awk '/Absolute upper-left X/{x=$4} "
               "/Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} "
               "END{print x \",\" y \" \" w \"x\" h}'; }; "
               "untilSize() { until geometry | grep -q \" $1$\"; do sleep 0.02; done; }; "
               "quitGame() { kill -TERM $(xdotool getwindowpid $W); }; " +
               until(trace, "\"frame\":2,") +
               "W=$(xdotool search --name '^Tumblet$' | tail -1); xdotool " + focus +
               " --sync $W; " + actions;
    }

  private:
    static std::string outputFiles(const fs::path& output) {
        const std::string dir = "'" + output.parent_path().string() + "'/";
        const std::string name = output.filename().string();
        return dir + "'" + name + "' " + dir + "'." + name + "'.tmp.*";
    }

    e2e::WindowManager manager_;
    std::unique_ptr<e2e::VirtualDesktop> desktop_;
};

// A desktop with a window manager, as most players have.
class Desktop : public DesktopTest {
  protected:
    Desktop() : DesktopTest(e2e::WindowManager::openbox) {}
};

// A bare X server: no window manager answers a request for full screen.
class BareDesktop : public DesktopTest {
  protected:
    BareDesktop() : DesktopTest(e2e::WindowManager::none) {}
};

std::vector<json> readTrace(const fs::path& path) {
    std::vector<json> lines;
    std::istringstream in(e2e::readFile(path).value_or(""));
    for (std::string line; std::getline(in, line);) {
        auto parsed = json::parse(line, nullptr, false);
        if (!parsed.is_discarded()) lines.push_back(std::move(parsed));
    }
    return lines;
}

std::optional<json> firstWith(const std::vector<json>& trace, const char* flag) {
    for (const json& line : trace)
        if (line.value(flag, false)) return line;
    return std::nullopt;
}

// A box of the screen in its pixels.
struct ScreenBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Where a dumped object stands on the screen of its dump.
ScreenBox onScreen(const json& dump, const json& object) {
    const json& stage = dump["stage"];
    const double scale = dump["window"].value("width", 0.0) / stage.value("visibleWidth", 1.0);
    const double x0 = stage.value("screenOriginX", 0.0), y0 = stage.value("screenOriginY", 0.0);
    const json& b = object["bounds"];
    return {static_cast<int>(std::floor((b[0].get<double>() - x0) * scale)),
            static_cast<int>(std::floor((b[1].get<double>() - y0) * scale)),
            static_cast<int>(std::ceil((b[2].get<double>() - x0) * scale)),
            static_cast<int>(std::ceil((b[3].get<double>() - y0) * scale))};
}

// The share of the box's pixels two pictures have alike, give or take the blend of a filter.
double shareAlike(const Picture& a, const Picture& b, const ScreenBox& box) {
    int alike = 0, pixels = 0;
    for (int y = std::max(box.top, 0); y < std::min(box.bottom, a.surface->h); ++y) {
        for (int x = std::max(box.left, 0); x < std::min(box.right, a.surface->w); ++x) {
            const SDL_Color p = a.at(x, y), q = b.at(x, y);
            ++pixels;
            if (std::abs(p.r - q.r) <= 12 && std::abs(p.g - q.g) <= 12 && std::abs(p.b - q.b) <= 12)
                ++alike;
        }
    }
    return pixels > 0 ? double(alike) / pixels : 0;
}

// Runs that the desktop's steps end hold on until them: a bound on frames that no machine,
// however loaded, comes near (a minute and a half).
constexpr int kFrameBound = 2700;

// The frames of the recorded lines that end with this text ("key F11 down", "resize 540 960").
std::vector<int> recordedAt(const fs::path& record, const std::string& what) {
    std::vector<int> frames;
    std::istringstream in(e2e::readFile(record).value_or(""));
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ');
        if (space != std::string::npos && line.substr(space + 1) == what)
            frames.push_back(std::stoi(line.substr(0, space)));
    }
    return frames;
}

void expectInFlight(const std::vector<int>& frames, size_t count, const PlayedFlight& flight,
                    const std::string& what) {
    EXPECT_EQ(frames.size(), count) << what;
    for (int frame : frames) {
        EXPECT_GE(frame, flight.launch) << what;
        EXPECT_LT(frame, flight.end) << what;
    }
}

TEST_F(Desktop, ThePlayersResizesAndFullScreenInFlightLeaveTheRunAsItWouldHaveGone) {
    Sandbox sandbox;
    const PlayedFlight flight = playLongFlight(sandbox, "1280x800");
    ASSERT_GT(flight.end, flight.launch);
    ASSERT_GT(flight.launch, 0);

    // Full screen on and off with F11 once the rock flies, then shrunk to the phone's shape and
    // grown again, each step once the game has seen the one before.
    const fs::path trace = sandbox.dir() / "desktop-trace.jsonl";
    const fs::path record = sandbox.dir() / "desktop-record.txt";
    const fs::path before = sandbox.dir() / "before", after = sandbox.dir() / "after";
    RunOptions options;
    options.display = display();
    options.script = flight.script;
    options.frames = flight.end + 30;
    options.window = "1280x800";
    options.dumps = {flight.end + 25};
    options.extraArgs = {"--start-scene", "sceneGame", "--trace",
                         trace.string(),  "--record",  record.string()};
    options.alongside =
        withWindow(trace, until(trace, "\"isLaunched\":true") + "geometry >'" + before.string() +
                              "'; xdotool key F11; untilSize 1920x1080; afterFrames 2; "
                              "xdotool key F11; untilSize 1280x800; afterFrames 2; geometry >'" +
                              after.string() +
                              "'; xdotool windowsize $W 540 960; untilSize 540x960; afterFrames 2; "
                              "xdotool windowsize $W 1280 800; untilSize 1280x800");
    auto result = sandbox.run(options);
    ASSERT_EQ(result.status, 0) << result.err;
    expectInFlight(recordedAt(record, "key F11 down"), 2, flight, "F11");
    expectInFlight(recordedAt(record, "resize 540 960"), 1, flight, "shrunk");
    expectInFlight(recordedAt(record, "resize 1280 800"), 2, flight,
                   "back from full screen, grown");
    const auto over = firstWith(readTrace(trace), "isRunOver");
    ASSERT_TRUE(over) << "the run ends";
    EXPECT_EQ(over->value("frame", 0), flight.end);
    EXPECT_EQ(over->value("score", -2.0), flight.score);
    EXPECT_EQ(e2e::readFile(after), e2e::readFile(before)) << "back at its place and size";

    const json& dump = result.dump(flight.end + 25);
    EXPECT_EQ(dump["window"], json({{"width", 1280}, {"height", 800}, {"fullscreen", false}}));
    const json* panel = findByName(dump, "scorePanel");
    ASSERT_TRUE(panel);
    const json& stage = dump["stage"];
    EXPECT_NEAR((*panel)["bounds"][2].get<double>(),
                stage.value("screenOriginX", 0.0) + stage.value("visibleWidth", 0.0), 0.01);
    EXPECT_TRUE(visibleIn(dump, "pauseDialog")) << "the results";
}

TEST_F(BareDesktop, FullScreenInFlightFillsTheDisplayAndLeavesTheWindowWhereItWas) {
    Sandbox sandbox;
    const PlayedFlight flight = playLongFlight(sandbox, "540x960");
    ASSERT_GT(flight.end, flight.launch);
    ASSERT_GT(flight.launch, 0);

    // F11 once the rock flies; the whole screen taken once the game has drawn full screen;
    // F11 again.
    const fs::path trace = sandbox.dir() / "desktop-trace.jsonl";
    const fs::path record = sandbox.dir() / "desktop-record.txt";
    const fs::path shot = sandbox.dir() / "screen.png", shotFrame = sandbox.dir() / "shot-frame";
    const fs::path before = sandbox.dir() / "before", during = sandbox.dir() / "during",
                   after = sandbox.dir() / "after";
    const auto quoted = [](const fs::path& path) { return "'" + path.string() + "'"; };
    RunOptions options;
    options.display = display();
    options.script = flight.script;
    options.frames = flight.end + 30;
    options.window = "540x960";
    options.dumps = {flight.end + 25};
    options.extraArgs = {"--start-scene", "sceneGame", "--trace",
                         trace.string(),  "--record",  record.string()};
    options.alongside =
        withWindow(trace, until(trace, "\"isLaunched\":true") + "geometry >" + quoted(before) +
                              "; xdotool key F11; untilSize 1920x1080; afterFrames 3; lastFrame >" +
                              quoted(shotFrame) + "; import -window root " + quoted(shot) +
                              "; geometry >" + quoted(during) +
                              "; xdotool key F11; untilSize 540x960; afterFrames 2; geometry >" +
                              quoted(after));
    auto result = sandbox.run(options);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<int> f11 = recordedAt(record, "key F11 down");
    expectInFlight(f11, 2, flight, "F11");
    const auto over = firstWith(readTrace(trace), "isRunOver");
    ASSERT_TRUE(over) << "the run ends";
    EXPECT_EQ(over->value("frame", 0), flight.end);
    EXPECT_EQ(over->value("score", -2.0), flight.score);
    EXPECT_EQ(e2e::readFile(during), "0,0 1920x1080\n") << "the display's bounds";
    EXPECT_EQ(e2e::readFile(after), e2e::readFile(before)) << "back at its place and size";
    EXPECT_EQ(result.dump(flight.end + 25)["window"],
              json({{"width", 540}, {"height", 960}, {"fullscreen", false}}));
    ASSERT_EQ(f11.size(), 2u);

    // The same frame headless, full screen from the same frame on: the game drew the screen
    // the window now is, edge to edge, with the pause icon and the score panel in its corners.
    const int at = std::stoi(e2e::readFile(shotFrame).value_or("0"));
    ASSERT_GT(at, f11[0]);
    RunOptions reference = gameRun(flight.script + std::to_string(f11[0]) + " fullscreen on\n", at);
    reference.window = "540x960";
    reference.dumps = {at};
    reference.screenshots = {at};
    auto headless = sandbox.run(reference);
    ASSERT_EQ(headless.status, 0) << headless.err;
    const Picture screen(shot), render(headless.shots.at(at));
    ASSERT_TRUE(screen.surface && render.surface);
    ASSERT_EQ(screen.surface->w, 1920);
    ASSERT_EQ(screen.surface->h, 1080);
    ASSERT_EQ(render.surface->w, 1920);
    const json& dump = headless.dump(at);
    for (const char* name : {"PAUSER", "scorePanel"}) {
        SCOPED_TRACE(name);
        const json* object = findByName(dump, name);
        ASSERT_TRUE(object);
        const ScreenBox box = onScreen(dump, *object);
        EXPECT_LT(box.left < 960 ? box.left : 1920 - box.right, 100) << "at an edge of the screen";
        EXPECT_LT(box.top, 100) << "at the top";
        // Filtered by another renderer, and a frame or two later: most pixels, not all.
        EXPECT_GT(shareAlike(screen, render, box), 0.6);
    }
    // Nothing of the window that was there before is left: no black margin of the display.
    EXPECT_GT(shareAlike(screen, render, {0, 0, 1920, 1}), 0.9);
    EXPECT_GT(shareAlike(screen, render, {0, 0, 1, 1080}), 0.9);
    EXPECT_GT(shareAlike(screen, render, {1919, 0, 1920, 1080}), 0.9);
}

TEST_F(Desktop, MinimisingTheWindowInFlightPausesTheRun) {
    Sandbox sandbox;
    const std::string flight = longFlight(sandbox);
    ASSERT_FALSE(flight.empty());
    const fs::path trace = sandbox.dir() / "desktop-trace.jsonl";
    const fs::path record = sandbox.dir() / "desktop-record.txt";
    RunOptions options;
    options.display = display();
    options.script = flight;
    options.frames = 200;
    options.dumps = {200};
    options.extraArgs = {"--start-scene", "sceneGame", "--trace",
                         trace.string(),  "--record",  record.string()};
    // Shown again once the game has seen itself minimised.
    options.alongside = withWindow(
        trace, until(trace, "\"isLaunched\":true") + "xdotool windowminimize --sync $W; " +
                   until(record, " window hidden") + "xdotool windowactivate --sync $W");
    auto result = sandbox.run(options);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<int> hidden = recordedAt(record, "window hidden");
    const std::vector<int> shown = recordedAt(record, "window shown");
    ASSERT_EQ(hidden.size(), 1u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_LE(hidden[0], shown[0]);
    const json& dump = result.dump(200);
    EXPECT_TRUE(visibleIn(dump, "pauseDialog"));
    EXPECT_TRUE(visibleIn(dump, "btnResume"));
    EXPECT_EQ(dump["lifecycle"], json({{"focused", true}, {"shown", true}, {"silenced", false}}))
        << "shown and heard again";
    const std::vector<json> lines = readTrace(trace);
    ASSERT_FALSE(lines.empty());
    EXPECT_FALSE(lines.back().value("isRunOver", true)) << "held still under the dialog";
}

// The place of the window inside its frame, as the desktop has it.
std::optional<std::pair<int, int>> placeIn(const std::string& xwininfo) {
    static const std::regex kX(R"(Absolute upper-left X:\s+(-?\d+))");
    static const std::regex kY(R"(Absolute upper-left Y:\s+(-?\d+))");
    std::smatch x, y;
    if (!std::regex_search(xwininfo, x, kX) || !std::regex_search(xwininfo, y, kY))
        return std::nullopt;
    return std::pair{std::stoi(x[1]), std::stoi(y[1])};
}

TEST_F(Desktop, AWindowOpensAgainAtItsPlacePixelForPixel) {
    Sandbox sandbox;
    fs::create_directories(sandbox.windowStateFile().parent_path());
    std::ofstream(sandbox.windowStateFile())
        << R"({"width":540,"height":700,"x":115,"y":115,"fullscreen":false})";
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        const fs::path info = sandbox.dir() / ("xwininfo" + std::to_string(start));
        RunOptions options;
        options.display = display();
        options.frames = kFrameBound;
        const fs::path trace = sandbox.dir() / ("trace" + std::to_string(start));
        options.extraArgs = {"--trace", trace.string()};
        // Once the window stands at its place, a few frames later the desktop's view of it;
        // a window that never gets there leaves no view.
        options.alongside =
            withWindow(trace,
                       "until geometry | grep -q '^115,115 '; do sleep 0.02; done; afterFrames 5; "
                       "xwininfo -id $W >'" +
                           info.string() + "'; quitGame");
        auto result = sandbox.run(options);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(placeIn(e2e::readFile(info).value_or("")), std::pair(115, 115))
            << e2e::readFile(info).value_or("");
        const json saved =
            json::parse(e2e::readFile(sandbox.windowStateFile()).value_or(""), nullptr, false);
        EXPECT_EQ(saved.value("x", 0), 115);
        EXPECT_EQ(saved.value("y", 0), 115);
    }
}

TEST_F(Desktop, PicturesAtHalfPixelsDrawInAWindowAsInTheHeadlessRender) {
    Sandbox sandbox;
    const fs::path trace = sandbox.dir() / "desktop-trace.jsonl";
    const fs::path shot = sandbox.dir() / "window.png";
    RunOptions options;
    options.display = display();
    options.window = "540x960";
    options.frames = kFrameBound;
    options.extraArgs = {"--trace", trace.string()};
    options.alongside = withWindow(trace, until(trace, "\"frame\":90,") + "import -window $W '" +
                                              shot.string() + "'; quitGame");
    auto windowed = sandbox.run(options);
    ASSERT_EQ(windowed.status, 0) << windowed.err;
    auto headless =
        sandbox.run({.frames = 90, .dumps = {90}, .screenshots = {90}, .window = "540x960"});
    ASSERT_EQ(headless.status, 0) << headless.err;

    const Picture window(shot), render(headless.shots.at(90));
    ASSERT_TRUE(window.surface && render.surface);
    ASSERT_EQ(window.surface->w, 540);
    ASSERT_EQ(window.surface->h, 960);
    // The icons that stand at half pixels: every pixel as the headless render has it, give or
    // take a rounding of the blend.
    for (const char* name : {"buttonInvite", "btnRate", "btnSettings"}) {
        SCOPED_TRACE(name);
        const json* icon = findByName(headless.dump(90), name);
        ASSERT_TRUE(icon);
        const json& b = (*icon)["bounds"];
        ASSERT_NE(b[1].get<double>(), std::floor(b[1].get<double>())) << "at a half pixel";
        int differing = 0, pixels = 0;
        for (int y = static_cast<int>(b[1].get<double>()); y < b[3].get<double>(); ++y) {
            for (int x = static_cast<int>(b[0].get<double>()); x < b[2].get<double>(); ++x) {
                const SDL_Color a = window.at(x, y), h = render.at(x, y);
                ++pixels;
                if (std::abs(a.r - h.r) > 3 || std::abs(a.g - h.g) > 3 || std::abs(a.b - h.b) > 3)
                    ++differing;
            }
        }
        EXPECT_EQ(differing, 0) << "of " << pixels;
    }
}

}  // namespace
