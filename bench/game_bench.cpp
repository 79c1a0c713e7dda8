// The cost of a run in flight: one simulated frame next to one raw Box2D step of the same
// bodies, one frame rendered by the software renderer, the heap allocations of a frame, and the
// peak memory of 100 autoplay runs of the real executable.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "engine/app.h"
#include "engine/renderer.h"
#include "flying_run.h"
#include "game/autoplay.h"
#include "game/game_scene.h"
#include "game/run_model.h"
#include "game/run_probe.h"
#include "online/services.h"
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

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

using bench::FlyingRun;

// One frame of a run in flight, without rendering, next to the raw Box2D step inside it: the time
// the game's own world spends in Box2D's stepping in that very frame. Ten repetitions of 2,000
// frames; the ratio shown is their median (goal: at most 1.3).
void BM_GameFrameInFlight(benchmark::State& state) {
    FlyingRun run;
    if (!run.ok()) {
        state.SkipWithError("the run did not get into flight");
        return;
    }
    using Clock = std::chrono::steady_clock;
    constexpr int kRepetitions = 10;
    constexpr int kFrames = 2000;
    const b2World& world = run.app().physics().box2dWorld();
    std::vector<double> ratios, frameNs, rawNs;
    double contacts = 0;
    for (auto _ : state) {
        for (int r = 0; r < kRepetitions; ++r) {
            std::chrono::duration<double, std::nano> frameTime{0}, rawTime{0};
            for (int i = 0; i < kFrames; ++i) {
                const auto t0 = Clock::now();
                run.frame();
                frameTime += Clock::now() - t0;
                rawTime += run.app().physics().lastWorldStepTime();
                contacts += world.GetContactCount();
            }
            frameNs.push_back(frameTime.count() / kFrames);
            rawNs.push_back(rawTime.count() / kFrames);
            ratios.push_back(frameTime / rawTime);
        }
    }
    state.counters["frameNs"] = median(frameNs);
    state.counters["rawStepNs"] = median(rawNs);
    state.counters["ratioToRawStep"] = median(ratios);
    state.counters["ratioLowest"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratioHighest"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["bodies"] = static_cast<double>(world.GetBodyCount());
    state.counters["contactsPerStep"] = contacts / (kRepetitions * kFrames);
}
BENCHMARK(BM_GameFrameInFlight)->Iterations(1)->Unit(benchmark::kMillisecond);

// Destroying one run's scene and building the next, the way a restart does (through the retry
// scene, a few frames), next to a frame of flight of the same app: the goal is at most 200
// flight frames a run.
void BM_RunSetUpAndTearDown(benchmark::State& state) {
    FlyingRun run;
    if (!run.ok()) {
        state.SkipWithError("the run did not get into flight");
        return;
    }
    using Clock = std::chrono::steady_clock;
    constexpr int kFlightFrames = 2000;
    const auto f0 = Clock::now();
    for (int i = 0; i < kFlightFrames; ++i) run.frame();
    const double flightNs =
        std::chrono::duration<double, std::nano>(Clock::now() - f0).count() / kFlightFrames;
    std::vector<double> runNs;
    int frames = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        frames = run.restart();
        const game::RunProbe* fresh = run.runs().current();
        if (!fresh || fresh->model().state().isLaunched) {
            state.SkipWithError("the restart did not give a new run");
            return;
        }
        const auto elapsed = std::chrono::duration<double, std::nano>(Clock::now() - t0);
        runNs.push_back(elapsed.count());
        state.SetIterationTime(elapsed.count() / 1e9);
    }
    const double perRun = median(runNs);
    state.counters["runNs"] = perRun;
    state.counters["flightFrameNs"] = flightNs;
    state.counters["runInFlightFrames"] = flightNs > 0 ? perRun / flightNs : 0;
    state.counters["framesARestartTakes"] = frames;
}
BENCHMARK(BM_RunSetUpAndTearDown)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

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

// Heap allocations over whole autoplay runs played in this process, counted in the frames of
// flight (from the frame after the launch to the end of the run) and in all the others; the
// goal is none in flight.
void BM_AllocationsOverAutoplayRuns(benchmark::State& state) {
    constexpr int kRuns = 20;
    FlyingRun game(false);
    if (!game.ok()) {
        state.SkipWithError("the app did not start");
        return;
    }
    std::ostringstream lines;
    game::startAutoplay(game.app(), game.runs(), kRuns, lines);
    uint64_t inFlight = 0, otherwise = 0, flightFrames = 0, frames = 0, worstFlightFrame = 0;
    for (auto _ : state) {
        while (!game.app().exitRequested() && frames < 2'000'000) {
            const game::RunProbe* before = game.runs().current();
            const bool flying =
                before && before->model().state().isLaunched && !before->model().isOver();
            const uint64_t start = allocations.load(std::memory_order_relaxed);
            game.app().runFrame();
            const uint64_t made = allocations.load(std::memory_order_relaxed) - start;
            const game::RunProbe* after = game.runs().current();
            // A frame of flight starts and ends in the same run, still flying.
            if (flying && after == before && !after->model().isOver()) {
                inFlight += made;
                worstFlightFrame = std::max(worstFlightFrame, made);
                ++flightFrames;
            } else {
                otherwise += made;
            }
            ++frames;
        }
    }
    size_t finished = 0;
    for (size_t at = 0; (at = lines.str().find("run ", at)) != std::string::npos; at += 4)
        ++finished;
    if (finished != kRuns) {
        state.SkipWithError("the autoplay did not finish its runs");
        return;
    }
    state.counters["runs"] = kRuns;
    state.counters["flightFrames"] = static_cast<double>(flightFrames);
    state.counters["allocationsInFlight"] = static_cast<double>(inFlight);
    state.counters["mostInAFlightFrame"] = static_cast<double>(worstFlightFrame);
    state.counters["allocationsPerRunOutsideFlight"] = static_cast<double>(otherwise) / kRuns;
}
BENCHMARK(BM_AllocationsOverAutoplayRuns)->Iterations(1)->Unit(benchmark::kSecond);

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
                                    (dir / "data").string() + "' --config '" + settings.string() +
                                    "' 2>&1 >/dev/null";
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
