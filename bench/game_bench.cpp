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
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "assets/assets.h"
#include "engine/app.h"
#include "engine/renderer.h"
#include "flying_run.h"
#include "game/game_scene.h"
#include "game/run_model.h"
#include "game/run_probe.h"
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
using bench::FlyingRun;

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
    // An empty settings file: the defaults. (A device such as /dev/null is not a settings file.)
    const fs::path settings = dir / "settings.json";
    std::ofstream(settings).flush();
    std::map<int, long> peak;
    for (auto _ : state) {
        const std::string command = "TUMBLET_AUTOPLAY_MEMORY=1 '" + exe.string() +
                                    "' --headless --start-scene sceneGame --autoplay 100 --seed 1"
                                    " --data-dir '" +
                                    (dir / "data").string() +
                                    "' --config '" + settings.string() + "' 2>&1 >/dev/null";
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
