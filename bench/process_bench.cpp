// The executable as a whole. The start-up, weighed against the bare program that opens the same
// libraries the same way: the time to the end of frame 1 and the whole process of
// `--headless --frames 1`, each the median of ten runs, the game and the bare program taken in
// turn. And headless autoplay: frames a second and the peak memory of the process.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct StartTimes {
    double firstFrameMs = 0;  // to the end of frame 1
    double processMs = 0;     // to the end of the process
    long peakKb = 0;          // the process's peak resident memory
};

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// Runs the program with the timing origin in its environment; nothing when it failed.
std::optional<StartTimes> timeStart(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const long long origin = monotonicNs();
    std::vector<std::string> envText{"TUMBLET_TIMING_ORIGIN_NS=" + std::to_string(origin)};
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    std::vector<char*> env;
    for (std::string& e : envText) env.push_back(e.data());
    env.push_back(nullptr);

    pid_t child = 0;
    const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return {};
    }
    std::string errors;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) errors.append(buffer, n);
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const long long end = monotonicNs();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    const auto at = errors.find("timing: frame 1 ended ");
    if (at == std::string::npos) return {};
    StartTimes times;
    times.firstFrameMs = std::atof(errors.c_str() + at + 22) / 1000.0;
    times.processMs = (end - origin) / 1e6;
    times.peakKb = usage.ru_maxrss;
    return times;
}

// The executables measured: the built ones, or others named in the environment (an older build,
// to set figures side by side in one run).
fs::path executable(const char* variable, const char* built) {
    const char* chosen = std::getenv(variable);
    return chosen && *chosen ? fs::path(chosen) : fs::path(built);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_StartUpAgainstBareProgram(benchmark::State& state) {
    const fs::path exe = executable("TUMBLET_BENCH_EXE", TUMBLET_EXE);
    const fs::path bare = executable("TUMBLET_BENCH_BARE_EXE", BARE_START_EXE);
    if (!fs::exists(exe) || !fs::exists(bare)) {
        state.SkipWithError("the executables are not built");
        return;
    }
    const fs::path dir =
        fs::temp_directory_path() / ("tumblet_startup_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::vector<std::string> game = {
        exe.string(), "--headless", "--frames", "1", "--data-dir", (dir / "documents").string()};
    const std::vector<std::string> floor = {bare.string()};
    constexpr int kRepetitions = 10;
    std::vector<double> gameFrame, gameProcess, bareFrame, bareProcess;
    for (auto _ : state) {
        for (int i = 0; i < kRepetitions; ++i) {
            auto g = timeStart(game);
            auto b = timeStart(floor);
            if (!g || !b) {
                state.SkipWithError("a program did not end cleanly or told no timing");
                fs::remove_all(dir);
                return;
            }
            gameFrame.push_back(g->firstFrameMs);
            gameProcess.push_back(g->processMs);
            bareFrame.push_back(b->firstFrameMs);
            bareProcess.push_back(b->processMs);
        }
    }
    fs::remove_all(dir);
    const double gf = median(gameFrame), gp = median(gameProcess);
    const double bf = median(bareFrame), bp = median(bareProcess);
    state.counters["gameFrame1Ms"] = gf;
    state.counters["bareFrame1Ms"] = bf;
    state.counters["frame1Ratio"] = bf > 0 ? gf / bf : 0;
    state.counters["gameProcessMs"] = gp;
    state.counters["bareProcessMs"] = bp;
    state.counters["processRatio"] = bp > 0 ? gp / bp : 0;
}
BENCHMARK(BM_StartUpAgainstBareProgram)->Iterations(1)->Unit(benchmark::kMillisecond);

// Autoplay from the game scene for a fixed number of frames: the rate at which whole runs are
// played headless (set-up, flight, results and tear-down), and the process's peak memory.
void BM_AutoplayRate(benchmark::State& state) {
    const fs::path exe = executable("TUMBLET_BENCH_EXE", TUMBLET_EXE);
    if (!fs::exists(exe)) {
        state.SkipWithError("the tumblet executable is not built");
        return;
    }
    const fs::path dir =
        fs::temp_directory_path() / ("tumblet_autoplay_bench_" + std::to_string(getpid()));
    constexpr int kFrames = 30000;
    const std::vector<std::string> autoplay = {exe.string(),    "--headless",
                                               "--start-scene", "sceneGame",
                                               "--autoplay",    "1000000",
                                               "--frames",      std::to_string(kFrames),
                                               "--seed",        "1",
                                               "--data-dir",    (dir / "documents").string(),
                                               "--config",      (dir / "none.json").string()};
    std::vector<double> rates;
    long peakKb = 0;
    for (auto _ : state) {
        fs::remove_all(dir);
        auto times = timeStart(autoplay);
        if (!times) {
            state.SkipWithError("the autoplay did not end cleanly");
            break;
        }
        rates.push_back(kFrames / ((times->processMs - times->firstFrameMs) / 1000.0));
        peakKb = std::max(peakKb, times->peakKb);
        state.SetIterationTime(times->processMs / 1000.0);
    }
    fs::remove_all(dir);
    if (rates.empty()) return;
    state.counters["framesPerSecond"] = median(rates);
    state.counters["peakMiB"] = peakKb / 1024.0;
}
BENCHMARK(BM_AutoplayRate)->UseManualTime()->Iterations(5)->Unit(benchmark::kSecond);

}  // namespace
