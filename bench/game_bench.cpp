// The cost of a run in flight: one simulated frame next to one raw Box2D step of the same
// bodies, one frame rendered by the software renderer, the heap allocations of a frame, and the
// peak memory of 100 autoplay runs of the real executable.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "assets/assets.h"
#include "engine/app.h"
#include "engine/renderer.h"
#include "game/game_scene.h"
#include "game/run_model.h"
#include "game/run_probe.h"
#include "headless_config.h"
#include "online/services.h"
#include "physics_bench.h"
#include "shell/context.h"
#include "shell/retry_scene.h"
#include "shell/scene_names.h"

// Every allocation of this binary is counted, so that a benchmark can tell how many a frame makes.
// These new and delete are a pair over malloc and free, which GCC cannot see once it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<uint64_t> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

namespace fs = std::filesystem;

// A run of the real scene in a headless app, launched at full power and kept in flight: when the
// rock slows down it is thrown on again.
class FlyingRun {
  public:
    FlyingRun()
        : dir_(fs::temp_directory_path() / ("tumblet_game_bench_" + std::to_string(getpid()))) {
        engine::AppConfig config = bench::headlessConfig(dir_);
        fs::create_directories(config.documentsDir);
        app_ = std::make_unique<engine::App>(config);
        if (!app_->init()) return;
        engine::DeviceInfo platform;
        platform.deviceId = "bench-device";
        platform.platform = "Linux";
        context_ = std::make_unique<shell::Context>(*app_, shell::GameSettings{}, platform);
        services_ = online::makeDesktopServices(*context_);
        assets_ = std::make_unique<assets::Assets>(*app_);
        app_->scenes().registerScene(shell::scene::game, [this] {
            return game::makeGameScene(*context_, *services_, *assets_, runs_);
        });
        app_->scenes().registerScene(shell::scene::retry, [this] {
            return std::make_unique<shell::RetryScene>(app_->scenes());
        });
        app_->scenes().registerScene(shell::scene::menu,
                                     [] { return std::make_unique<engine::Scene>(); });
        app_->scenes().gotoScene(shell::scene::game);
        for (int i = 0; i < 40; ++i) app_->runFrame();
        // Release with the marker at the end of the bar, then hold the booster.
        for (int i = 0; i < 60 && markerOffset() < 170; ++i) app_->runFrame();
        app_->injectTouch(0, engine::TouchPhase::began, 330, 785);
        app_->injectTouch(0, engine::TouchPhase::ended, 330, 785);
        app_->runFrame();
        app_->injectTouch(1, engine::TouchPhase::began, 270, 400);
        if (runs_.current()) rock_ = app_->physics().bodyOf(*runs_.current()->rock());
        // Warm up: the pools, the ground chain and the timers reach their working sizes.
        for (int i = 0; i < 600; ++i) frame();
        const game::RunProbe* run = runs_.current();
        ok_ = run && run->model().state().isLaunched && !run->model().isOver();
    }
    ~FlyingRun() {
        if (app_) app_->scenes().destroyAll();
        services_.reset();
        app_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    bool ok() const { return ok_; }
    engine::App& app() { return *app_; }

    void frame() {
        // The rock's body lives as long as the run, which never ends here.
        if (rock_ && rock_->linearVelocity().x < 100) rock_->setLinearVelocity({600, -500});
        app_->runFrame();
    }

  private:
    double markerOffset() const { return runs_.current() ? runs_.current()->powerOffset() : 0.0; }

    fs::path dir_;
    game::RunWatch runs_;
    std::unique_ptr<engine::App> app_;
    std::unique_ptr<shell::Context> context_;
    std::unique_ptr<online::Services> services_;
    std::unique_ptr<assets::Assets> assets_;
    engine::Body* rock_ = nullptr;
    bool ok_ = false;
};

// One frame of a run in flight, without rendering, next to one raw Box2D step of the same world:
// every second the game's world is copied body for body into a world of Box2D's own, which then
// steps in lockstep with the game. The copy's first step, which makes its contacts, is not
// counted. The time shown is the frame's; the ratio's goal is at most 1.5.
void BM_GameFrameInFlight(benchmark::State& state) {
    FlyingRun run;
    if (!run.ok()) {
        state.SkipWithError("the run did not get into flight");
        return;
    }
    using Clock = std::chrono::steady_clock;
    constexpr int64_t kCopyEvery = 30;
    const b2World& world = run.app().physics().box2dWorld();
    bench::MirrorWorld raw;
    std::chrono::duration<double, std::nano> frameTime{0}, rawTime{0};
    int64_t frames = 0, rawSteps = 0;
    for (auto _ : state) {
        const bool fresh = frames % kCopyEvery == 0;
        if (fresh) raw.copy(world);
        const auto t0 = Clock::now();
        run.frame();
        const auto t1 = Clock::now();
        raw.step();
        const auto t2 = Clock::now();
        frameTime += t1 - t0;
        ++frames;
        if (!fresh) {
            rawTime += t2 - t1;
            ++rawSteps;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double frameNs = frameTime.count() / static_cast<double>(frames);
    const double rawNs = rawSteps ? rawTime.count() / static_cast<double>(rawSteps) : 0;
    state.counters["frameNs"] = frameNs;
    state.counters["rawStepNs"] = rawNs;
    state.counters["ratioToRawStep"] = rawNs > 0 ? frameNs / rawNs : 0;
    state.counters["bodies"] = static_cast<double>(world.GetBodyCount());
    state.counters["contacts"] = static_cast<double>(world.GetContactCount());
}
BENCHMARK(BM_GameFrameInFlight)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One frame of a run in flight drawn by the software renderer at 540 x 960.
void BM_RenderedFrameInFlight(benchmark::State& state) {
    FlyingRun run;
    if (!run.ok()) {
        state.SkipWithError("the run did not get into flight");
        return;
    }
    for (auto _ : state) {
        run.frame();
        run.app().renderer().render(run.app().stage());
    }
    state.counters["drawCalls"] = static_cast<double>(run.app().renderer().lastDrawCalls());
}
BENCHMARK(BM_RenderedFrameInFlight)->Unit(benchmark::kMillisecond);

// Heap allocations in a frame of flight (goal: 0).
void BM_AllocationsPerFrameInFlight(benchmark::State& state) {
    FlyingRun run;
    if (!run.ok()) {
        state.SkipWithError("the run did not get into flight");
        return;
    }
    uint64_t counted = 0;
    for (auto _ : state) {
        const uint64_t before = allocations.load(std::memory_order_relaxed);
        run.frame();
        counted += allocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocationsPerFrame"] =
        static_cast<double>(counted) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AllocationsPerFrameInFlight)->Iterations(3000);

// Peak resident memory of 100 autoplay runs of the executable, after run 2 and after run 100
// (goal: flat). The game prints "memory run N kb K" with TUMBLET_AUTOPLAY_MEMORY=1.
void BM_AutoplayPeakMemory(benchmark::State& state) {
    const fs::path exe = TUMBLET_EXE;
    if (!fs::exists(exe)) {
        state.SkipWithError("the tumblet executable is not built");
        return;
    }
    const fs::path dir =
        fs::temp_directory_path() / ("tumblet_memory_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::map<int, long> peak;
    for (auto _ : state) {
        const std::string command = "TUMBLET_AUTOPLAY_MEMORY=1 '" + exe.string() +
                                    "' --headless --start-scene sceneGame --autoplay 100 --seed 1"
                                    " --data-dir '" +
                                    (dir / "data").string() +
                                    "' --config /dev/null 2>&1 >/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("could not start the executable");
            return;
        }
        char line[256];
        while (std::fgets(line, sizeof line, pipe)) {
            int run = 0;
            long kb = 0;
            if (std::sscanf(line, "memory run %d kb %ld", &run, &kb) == 2) peak[run] = kb;
        }
        pclose(pipe);
    }
    fs::remove_all(dir);
    if (!peak.count(2) || !peak.count(100)) {
        state.SkipWithError("the autoplay did not report runs 2 and 100");
        return;
    }
    state.counters["peakKbAfterRun2"] = static_cast<double>(peak[2]);
    state.counters["peakKbAfterRun100"] = static_cast<double>(peak[100]);
    state.counters["growthKb"] = static_cast<double>(peak[100] - peak[2]);
}
BENCHMARK(BM_AutoplayPeakMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
