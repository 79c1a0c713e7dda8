// The game in a real window on a desktop with a window manager, as a player has it: resized and
// switched to and from full screen in the middle of a flight, minimised, started again where it
// was left, and drawn at one pixel a pixel like the headless render. The desktop is a virtual one
// of the test's own (Xvfb and openbox, driven with xdotool); without those programs the tests
// are skipped.
#include <SDL.h>
#include <SDL_image.h>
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

namespace {

using namespace e2e::game;
using e2e::findByName;
using e2e::RunOptions;
using e2e::Sandbox;
using nlohmann::json;
namespace fs = std::filesystem;

class Desktop : public testing::Test {
  protected:
    void SetUp() override {
        if (auto why = e2e::VirtualDesktop::unavailable()) GTEST_SKIP() << *why;
        desktop_ = std::make_unique<e2e::VirtualDesktop>();
        ASSERT_TRUE(desktop_->ready()) << "the virtual desktop did not start";
    }
    const std::string& display() const { return desktop_->display(); }

    // Waits until the trace holds this text; while the game runs it is written to a temporary
    // file beside its name, renamed into place at the end.
    static std::string until(const fs::path& trace, const std::string& text) {
        const std::string dir = "'" + trace.parent_path().string() + "'/";
        const std::string name = trace.filename().string();
        return "until grep -qs '" + text + "' " + dir + "'" + name + "' " + dir + "'." + name +
               "'.tmp.*; do sleep 0.02; done; ";
    }
    // The game's window once its frames run (a renderer may make the window again as it
    // starts), focused; then `actions`, shell commands with $W for the window.
    static std::string withWindow(const fs::path& trace, const std::string& actions) {
        return until(trace, "\"frame\":2,") +
               "W=$(xdotool search --name '^Tumblet$' | tail -1); "
               "xdotool windowactivate --sync $W; " +
               actions;
    }

  private:
    std::unique_ptr<e2e::VirtualDesktop> desktop_;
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

TEST_F(Desktop, ThePlayersResizesAndFullScreenInFlightLeaveTheRunAsItWouldHaveGone) {
    Sandbox sandbox;
    const std::string flight = longFlight(sandbox);
    ASSERT_FALSE(flight.empty());
    RunOptions headless = gameRun(flight, 1500);
    headless.window = "1280x800";
    auto base = sandbox.run(headless);
    const int end = firstFrame(base, "isRunOver").value_or(0);
    ASSERT_GT(end, 0);
    const double score = traceAt(base, end).value("score", -1.0);

    // Full screen on and off with F11 a moment after the launch, then shrunk to the phone's
    // shape and grown again, all while the rock flies.
    const fs::path trace = sandbox.dir() / "desktop-trace.jsonl";
    RunOptions options;
    options.display = display();
    options.script = flight;
    options.frames = end + 30;
    options.window = "1280x800";
    options.dumps = {end + 25};
    options.extraArgs = {"--start-scene", "sceneGame", "--trace", trace.string()};
    options.alongside =
        withWindow(trace, until(trace, "\"isLaunched\":true") +
                              "sleep 0.2; xdotool key F11; sleep 0.7; xdotool key F11; "
                              "sleep 0.5; xdotool windowsize $W 540 960; sleep 0.5; "
                              "xdotool windowsize $W 1280 800");
    auto result = sandbox.run(options);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto over = firstWith(readTrace(trace), "isRunOver");
    ASSERT_TRUE(over) << "the run ends";
    EXPECT_EQ(over->value("frame", 0), end);
    EXPECT_EQ(over->value("score", -2.0), score);

    const json& dump = result.dump(end + 25);
    EXPECT_EQ(dump["window"], json({{"width", 1280}, {"height", 800}, {"fullscreen", false}}));
    const json* panel = findByName(dump, "scorePanel");
    ASSERT_TRUE(panel);
    const json& stage = dump["stage"];
    EXPECT_NEAR((*panel)["bounds"][2].get<double>(),
                stage.value("screenOriginX", 0.0) + stage.value("visibleWidth", 0.0), 0.01);
    EXPECT_TRUE(visibleIn(dump, "pauseDialog")) << "the results";
}

TEST_F(Desktop, MinimisingTheWindowInFlightPausesTheRun) {
    Sandbox sandbox;
    const std::string flight = longFlight(sandbox);
    ASSERT_FALSE(flight.empty());
    const fs::path trace = sandbox.dir() / "desktop-trace.jsonl";
    RunOptions options;
    options.display = display();
    options.script = flight;
    options.frames = 200;
    options.dumps = {200};
    options.extraArgs = {"--start-scene", "sceneGame", "--trace", trace.string()};
    options.alongside =
        withWindow(trace, until(trace, "\"isLaunched\":true") +
                              "sleep 0.3; xdotool windowminimize --sync $W; sleep 1; "
                              "xdotool windowactivate --sync $W");
    auto result = sandbox.run(options);
    ASSERT_EQ(result.status, 0) << result.err;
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
        options.frames = 90;
        const fs::path trace = sandbox.dir() / ("trace" + std::to_string(start));
        options.extraArgs = {"--trace", trace.string()};
        options.alongside = "exec >'" + info.string() + "' 2>&1; " +
                            withWindow(trace, "sleep 0.3; xwininfo -id $W");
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

struct Picture {
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface{nullptr, &SDL_FreeSurface};
    explicit Picture(const fs::path& png) {
        if (SDL_Surface* loaded = IMG_Load(png.c_str())) {
            surface.reset(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0));
            SDL_FreeSurface(loaded);
        }
    }
    SDL_Color at(int x, int y) const {
        const auto* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
        const Uint8* p = row + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

TEST_F(Desktop, PicturesAtHalfPixelsDrawInAWindowAsInTheHeadlessRender) {
    Sandbox sandbox;
    const fs::path trace = sandbox.dir() / "desktop-trace.jsonl";
    const fs::path shot = sandbox.dir() / "window.png";
    RunOptions options;
    options.display = display();
    options.window = "540x960";
    options.frames = 150;
    options.extraArgs = {"--trace", trace.string()};
    options.alongside = withWindow(
        trace, until(trace, "\"frame\":90,") + "import -window $W '" + shot.string() + "'");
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
