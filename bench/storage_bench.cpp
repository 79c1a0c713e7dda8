// saveTable plus loadTable of a record, as the game does at every scene change and button tap.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/records.h"
#include "shell/settings.h"
#include "shell/storage.h"

namespace {

// Times one save followed by one load per iteration; creating and removing the temporary folder
// happens outside the timed loop.
void BM_SaveThenLoadRecord(benchmark::State& state) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tumblet-bench-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern's own buffer, so pattern names the real folder only
    // after this call and dir has to be built below it.
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path dir = pattern;
    shell::Storage storage(dir, "3f2a9c0d81b74e55a0c6d2e9f1b3a7c4",
                           shell::GameSettings::kDefaultStorageKey,
                           shell::GameSettings::kDefaultCloudKey);
    const shell::Record record = {{"bounce", 3}, {"energy", 2}, {"gravity", 1},     {"point", 4},
                                  {"power", 0},  {"spore", 5},  {"powerUpLeft", 17}};
    for (auto _ : state) {
        if (!storage.saveTable(record, "u")) {
            // SkipWithError does not leave the loop by itself, so the break is needed.
            state.SkipWithError("saveTable failed");
            break;
        }
        auto loaded = storage.loadTable("u");
        benchmark::DoNotOptimize(loaded);
        if (!loaded) {
            state.SkipWithError("loadTable gave nothing");
            break;
        }
    }
    // The error_code overload keeps a failed cleanup from throwing out of the benchmark.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_SaveThenLoadRecord)->Unit(benchmark::kMicrosecond);

// The same without the disk: the cipher and JSON alone.
void BM_EncryptThenDecryptRecord(benchmark::State& state) {
    // The loop calls only encrypt, decrypt and deviceID on this object.
    const shell::Storage storage("/nonexistent", "3f2a9c0d81b74e55a0c6d2e9f1b3a7c4",
                                 shell::GameSettings::kDefaultStorageKey,
                                 shell::GameSettings::kDefaultCloudKey);
    const shell::Record record = {{"highScoreX", 48211}, {"highScoreY", 1733.0625}};
    for (auto _ : state) {
        // Turning the record into text is part of the timed work; the decrypted text is not parsed
        // back.
        auto cipher = storage.encrypt(storage.deviceID() + "|" + record.dump());
        auto plain = storage.decrypt(*cipher);
        benchmark::DoNotOptimize(plain);
    }
}
BENCHMARK(BM_EncryptThenDecryptRecord)->Unit(benchmark::kMicrosecond);

}  // namespace
