// The cost of the engine's frame and of starting the game headless.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/app.h"
#include "headless_config.h"

namespace {

namespace fs = std::filesystem;

using bench::headlessConfig;

// One frame with nothing on the stage: the fixed cost every frame of the game pays.
void BM_EmptyFrame(benchmark::State& state) {
    fs::path dir = fs::temp_directory_path() / ("tumblet_frame_bench_" + std::to_string(getpid()));
    engine::App app(headlessConfig(dir));
    if (!app.init()) {
        state.SkipWithError("the app did not start");
        return;
    }
    for (auto _ : state) app.runFrame();
    state.SetItemsProcessed(state.iterations());
    fs::remove_all(dir);
}
BENCHMARK(BM_EmptyFrame);

// From starting the process to its first frame written as a PNG.
void BM_StartToFirstFrame(benchmark::State& state) {
    const fs::path exe = TUMBLET_EXE;
    if (!fs::exists(exe)) {
        state.SkipWithError("the tumblet executable is not built");
        return;
    }
    fs::path dir = fs::temp_directory_path() / ("tumblet_start_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string dataDir = (dir / "documents").string();
    const std::string shot = "1:" + (dir / "first.png").string();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        pid_t child = fork();
        if (child == 0) {
            // Quiet: the game's console lines are not what is measured.
            if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
            execl(exe.c_str(), "tumblet", "--headless", "--frames", "1", "--data-dir",
                  dataDir.c_str(), "--screenshot", shot.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the game did not end cleanly");
            break;
        }
        state.SetIterationTime(elapsed.count());
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
