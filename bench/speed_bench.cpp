// What the upgrades are worth now that the rock can fly at 7,200 units a second: autoplay's mean
// score over 50 runs of the real executable at fixed upgrade levels (a crafted "u" record; the
// autoplay spends nothing, so the levels stay as written). Every row should beat level 0.
//
//     build/benchmarks --benchmark_filter=AutoplayMeanScore
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/records.h"
#include "shell/settings.h"
#include "shell/storage.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 50;
constexpr const char* kDeviceId = "speed-bench-device";
constexpr const char* kUpgrades[] = {"bounce", "energy", "gravity", "point", "power", "spore"};

// Mean score of kRuns autoplay runs with one upgrade at `level` (all others 0); a negative mean
// when the executable could not be run.
double meanScore(const char* upgrade, int level) {
    const fs::path dir =
        fs::temp_directory_path() / ("tumblet_speed_bench_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    std::ofstream(dir / "settings.json") << R"({"device": {"id": ")" << kDeviceId << R"("}})";
    shell::Record record = shell::defaultUpgradePoints();
    record[upgrade] = level;
    shell::Storage storage(dir / "data", kDeviceId, shell::GameSettings::kDefaultStorageKey,
                           shell::GameSettings::kDefaultCloudKey);
    if (!storage.saveTable(record, shell::kUpgradeFile)) return -1;

    std::string command = "'";
    command += TUMBLET_EXE;
    command += "' --headless --start-scene sceneGame --seed 1 --autoplay ";
    command += std::to_string(kRuns);
    command += " --data-dir '";
    command += (dir / "data").string();
    command += "' --config '";
    command += (dir / "settings.json").string();
    command += "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char line[256];
    double total = 0;
    int runs = 0;
    while (std::fgets(line, sizeof line, pipe)) {
        int run = 0, powerUps = 0;
        long long score = 0;
        if (std::sscanf(line, "run %d score %lld powerups %d", &run, &score, &powerUps) == 3) {
            total += static_cast<double>(score);
            ++runs;
        }
    }
    pclose(pipe);
    fs::remove_all(dir);
    return runs == kRuns ? total / runs : -1;
}

void BM_AutoplayMeanScore(benchmark::State& state) {
    const char* upgrade = kUpgrades[state.range(0)];
    const int level = static_cast<int>(state.range(1));
    state.SetLabel(std::string(upgrade) + " " + std::to_string(level));
    double mean = -1;
    for (auto _ : state) mean = meanScore(upgrade, level);
    if (mean < 0) {
        state.SkipWithError("the autoplay did not report every run");
        return;
    }
    state.counters["meanScore"] = mean;
}
// Rows: power 0, 10, 50, 100; energy, gravity and spore 50 (indexes into kUpgrades).
BENCHMARK(BM_AutoplayMeanScore)
    ->Args({4, 0})
    ->Args({4, 10})
    ->Args({4, 50})
    ->Args({4, 100})
    ->Args({1, 50})
    ->Args({2, 50})
    ->Args({5, 50})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
