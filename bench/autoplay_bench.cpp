// What the upgrades are worth, and how long flights last: 1,000 autoplay runs of the real
// executable at fixed upgrade levels (a crafted "u" record; the autoplay spends nothing, so the
// levels stay as written). The runs are shared out over several processes with seeds of their
// own, which run side by side. Each row gives the median and mean score, the best score over the
// median, and the flight times (median, 99th percentile, longest, in seconds of game time); a
// flight given up after three minutes counts as 180 s and in `gaveUp`.
//
//     build/benchmarks --benchmark_filter=Autoplay
//
// TUMBLET_AUTOPLAY_RUNS changes the number of runs per row (for a quick look), and
// TUMBLET_AUTOPLAY_SEED the first process's seed (1; the others count on from it), to see how
// much a row owes to its seeds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "headless_config.h"
#include "shell/records.h"
#include "shell/settings.h"
#include "shell/storage.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 1000;
constexpr int kProcesses = 10;
constexpr double kFramesPerSecond = 30;
constexpr const char* kDeviceId = "autoplay-bench-device";
constexpr const char* kUpgrades[] = {"bounce", "energy", "gravity", "point", "power", "spore"};

int fromEnvironment(const char* name, int otherwise) {
    const char* value = std::getenv(name);
    const int n = value ? std::atoi(value) : otherwise;
    return n > 0 ? n : otherwise;
}

struct Runs {
    std::vector<double> scores, seconds;
    int gaveUp = 0;
};

// A sandbox of one process: its data folder holds the crafted record.
struct Sandbox {
    fs::path dir;
    FILE* pipe = nullptr;
};

bool prepare(const fs::path& dir, const shell::Record& record) {
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    std::ofstream(dir / "settings.json") << R"({"device": {"id": ")" << kDeviceId << R"("}})";
    shell::Storage storage(dir / "data", kDeviceId, shell::GameSettings::kDefaultStorageKey,
                           shell::GameSettings::kDefaultCloudKey);
    return storage.saveTable(record, shell::kUpgradeFile) &&
           bench::writeTutorialSeen(dir / "data", kDeviceId);
}

FILE* startAutoplay(const fs::path& dir, int seed, int runs) {
    std::string command = "'";
    command += TUMBLET_EXE;
    command += "' --headless --start-scene sceneGame --seed " + std::to_string(seed) +
               " --autoplay " + std::to_string(runs) + " --data-dir '" + (dir / "data").string() +
               "' --config '" + (dir / "settings.json").string() + "' 2>/dev/null";
    return popen(command.c_str(), "r");
}

// Every run line of the processes, or nothing when one could not be run or told too few.
std::optional<Runs> play(const shell::Record& record) {
    const int total = fromEnvironment("TUMBLET_AUTOPLAY_RUNS", kRuns);
    const int firstSeed = fromEnvironment("TUMBLET_AUTOPLAY_SEED", 1);
    const fs::path base =
        fs::temp_directory_path() / ("tumblet_autoplay_bench_" + std::to_string(getpid()));
    std::vector<Sandbox> sandboxes(kProcesses);
    bool ok = true;
    for (int i = 0; i < kProcesses; ++i) {
        const int runs = total / kProcesses + (i < total % kProcesses ? 1 : 0);
        sandboxes[i].dir = base / std::to_string(i);
        if (runs == 0 || !prepare(sandboxes[i].dir, record)) continue;
        sandboxes[i].pipe = startAutoplay(sandboxes[i].dir, firstSeed + i, runs);
        ok = ok && sandboxes[i].pipe;
    }
    Runs out;
    for (Sandbox& sandbox : sandboxes) {
        if (!sandbox.pipe) continue;
        char line[256];
        while (std::fgets(line, sizeof line, sandbox.pipe)) {
            int run = 0, powerUps = 0, frames = 0;
            long long score = 0;
            if (std::sscanf(line, "run %d score %lld powerups %d frames %d", &run, &score,
                            &powerUps, &frames) == 4) {
                out.scores.push_back(static_cast<double>(score));
                out.seconds.push_back(frames / kFramesPerSecond);
            } else if (std::sscanf(line, "run %d gave up after %d frames", &run, &frames) == 2) {
                ++out.gaveUp;
                out.seconds.push_back(frames / kFramesPerSecond);
            }
        }
        ok = pclose(sandbox.pipe) == 0 && ok;
    }
    fs::remove_all(base);
    if (!ok || static_cast<int>(out.seconds.size()) != total) return std::nullopt;
    return out;
}

// The value below which the share q of the values lie (nearest rank).
double quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void report(benchmark::State& state, const shell::Record& record) {
    std::optional<Runs> runs;
    for (auto _ : state) runs = play(record);
    if (!runs) {
        state.SkipWithError("the autoplay did not report every run");
        return;
    }
    const double medianScore = median(runs->scores);
    state.counters["runs"] = static_cast<double>(runs->seconds.size());
    state.counters["medianScore"] = medianScore;
    state.counters["meanScore"] =
        runs->scores.empty() ? 0
                             : std::accumulate(runs->scores.begin(), runs->scores.end(), 0.0) /
                                   static_cast<double>(runs->scores.size());
    const double best =
        runs->scores.empty() ? 0 : *std::max_element(runs->scores.begin(), runs->scores.end());
    state.counters["bestOverMedian"] = medianScore > 0 ? best / medianScore : 0;
    state.counters["medianFlightS"] = median(runs->seconds);
    state.counters["p99FlightS"] = quantile(runs->seconds, 0.99);
    state.counters["longestFlightS"] = quantile(runs->seconds, 1);
    state.counters["gaveUp"] = runs->gaveUp;
}

// One upgrade at a level, the others at 0; the upgrade index 6 stands for every level at 50.
void BM_Autoplay(benchmark::State& state) {
    shell::Record record = shell::defaultUpgradePoints();
    const auto upgrade = state.range(0);
    const int level = static_cast<int>(state.range(1));
    if (upgrade == 6) {
        for (const char* name : kUpgrades) record[name] = level;
        state.SetLabel("every upgrade " + std::to_string(level));
    } else {
        record[kUpgrades[upgrade]] = level;
        state.SetLabel(std::string(kUpgrades[upgrade]) + " " + std::to_string(level));
    }
    report(state, record);
}

void rows(benchmark::internal::Benchmark* b) {
    b->Args({0, 0});  // level 0
    for (int upgrade = 0; upgrade < 6; ++upgrade) {
        for (int level : {25, 50, 100}) b->Args({upgrade, level});
    }
    b->Args({4, 10});  // power also at 10, for the rising median
    b->Args({6, 50});
}
BENCHMARK(BM_Autoplay)->Apply(rows)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
