// The tutorial's cost on a first start: the game set up as the executable sets it up, the menu
// shown for a second and a third, "start game" tapped and the run's first seconds played, once
// for a new player and once for a player who has been through the tutorial. Frames are paced at
// 30 a second as a player's are, headless too. Each start is a process of its own, so its peak
// memory is its own; the worst frame is the longest runFrame() from the tap on. Headless always;
// in a window too when DISPLAY is set. Medians of five starts each.
// Goal: a first start's peak within the largest card's decoded size + 5 MiB of a seen start, and
// its worst frame within 20 ms of a seen start's.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "assets/assets.h"
#include "assets/catalogue.h"
#include "engine/app.h"
#include "game/game_scene.h"
#include "headless_config.h"
#include "online/services.h"
#include "screens/menu_scene.h"
#include "shell/context.h"
#include "shell/retry_scene.h"
#include "shell/scene_names.h"

namespace {

namespace fs = std::filesystem;

struct StartFigures {
    double worstFrameMs = 0;
    double peakMiB = 0;
};

constexpr int kTapFrame = 40, kLastFrame = 160;

// In the child: the game as main() builds it, up to kLastFrame.
int playStart(const fs::path& dir, bool headless, bool seen, int reportFd) {
    engine::AppConfig config = bench::headlessConfig(dir);
    config.headless = headless;
    config.windowWidth = 540;
    config.windowHeight = 960;
    config.windowStateFile = dir / "window.json";
    fs::create_directories(config.documentsDir);
    engine::App app(config);
    assets::Assets assets(app);
    if (!assets.check(assets::startAssets())) return 1;
    assets.prefetch(app.worker(), assets::startAssets());
    assets.prefetch(app.worker(), assets::fontsOf(assets::menuScreenAssets()));
    assets.prefetch(app.worker(), assets::fontsOf(assets::gameScreenAssets()));
    if (!app.init()) return 1;
    if (!assets.check(assets::menuScreenAssets()) || !assets.check(assets::gameScreenAssets()))
        return 1;
    assets.prefetch(app.worker(), assets::gameScreenAssets());
    assets.prefetch(app.worker(), assets::menuScreenAssets());
    shell::Context context(
        app, shell::GameSettings{},
        engine::DeviceInfo{.model = "Linux", .platform = "Linux", .deviceId = "bench"});
    if (seen) context.storage.saveTable({{"sound", true}, {"tutorial", false}}, shell::kPrefFile);
    auto services = online::makeDesktopServices(context);
    game::RunWatch runs;
    game::TutorialProgress& tutorial = context.tutorial;
    app.scenes().registerScene(shell::scene::menu, [&] {
        return std::make_unique<screens::MenuScene>(context, *services, assets);
    });
    app.scenes().registerScene(
        shell::scene::retry, [&app] { return std::make_unique<shell::RetryScene>(app.scenes()); });
    app.scenes().registerScene(shell::scene::game, [&] {
        return game::makeGameScene(context, *services, assets, runs, tutorial);
    });
    if (!assets.preload(assets::startAssets())) return 1;
    context.preferences.loadPref();
    app.scenes().gotoScene(shell::scene::menu);

    using Clock = std::chrono::steady_clock;
    const auto step = std::chrono::microseconds(1'000'000 / 30);
    auto due = Clock::now();
    double worst = 0;
    for (int frame = 1; frame <= kLastFrame; ++frame) {
        due += step;
        if (frame == kTapFrame) {
            // "start game", a little above the middle of the screen.
            app.injectTouch(0, engine::TouchPhase::began, 270, 430);
            app.injectTouch(0, engine::TouchPhase::ended, 270, 430);
        }
        const auto t0 = Clock::now();
        app.runFrame();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (frame >= kTapFrame) worst = std::max(worst, ms);
        std::this_thread::sleep_until(due);
    }
    if (app.scenes().currentName() != shell::scene::game) return 1;
    app.scenes().destroyAll();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const StartFigures figures{worst, usage.ru_maxrss / 1024.0};
    return write(reportFd, &figures, sizeof figures) == sizeof figures ? 0 : 1;
}

std::optional<StartFigures> oneStart(bool headless, bool seen) {
    const fs::path dir =
        fs::temp_directory_path() / ("tumblet_tutorial_bench_" + std::to_string(getpid()));
    fs::remove_all(dir);
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        _exit(playStart(dir, headless, seen, fds[1]));
    }
    close(fds[1]);
    StartFigures figures{};
    const bool got = child > 0 && read(fds[0], &figures, sizeof figures) == sizeof figures;
    close(fds[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    fs::remove_all(dir);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return figures;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_TutorialFirstStart(benchmark::State& state) {
    const bool headless = state.range(0) == 1;
    if (!headless && !std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY for the window");
        return;
    }
    constexpr int kStarts = 5;
    std::vector<double> worst[2], peak[2];
    for (auto _ : state) {
        for (int i = 0; i < kStarts; ++i) {
            for (int seen = 0; seen < 2; ++seen) {
                const auto figures = oneStart(headless, seen == 1);
                if (!figures) {
                    state.SkipWithError("a start failed");
                    return;
                }
                worst[seen].push_back(figures->worstFrameMs);
                peak[seen].push_back(figures->peakMiB);
            }
        }
    }
    state.counters["firstWorstFrameMs"] = median(worst[0]);
    state.counters["seenWorstFrameMs"] = median(worst[1]);
    state.counters["firstPeakMiB"] = median(peak[0]);
    state.counters["seenPeakMiB"] = median(peak[1]);
    state.counters["worstFrameExtraMs"] = median(worst[0]) - median(worst[1]);
    state.counters["peakExtraMiB"] = median(peak[0]) - median(peak[1]);
}
BENCHMARK(BM_TutorialFirstStart)
    ->ArgName("headless")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
