// Scrolling the high-score list: one frame of a finger dragging the rows (rows coming into view
// are drawn, rows leaving are released) and its rendering. Only the rows in view exist, so the
// cost should not grow with the number of rows: compare the three lengths.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "assets/assets.h"
#include "engine/app.h"
#include "engine/renderer.h"
#include "headless_config.h"
#include "screens/high_score_list.h"

namespace {

namespace fs = std::filesystem;

void BM_ScrollHighScoreList(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    fs::path dir = fs::temp_directory_path() / ("tumblet_list_bench_" + std::to_string(getpid()));
    engine::App app(bench::headlessConfig(dir));
    if (!app.init()) {
        state.SkipWithError("the app did not start");
        return;
    }
    assets::Assets assets(app);
    screens::HighScoreList list(app, assets);
    list.create(app.stage().root(), 540, 670, 270, 485);
    for (int i = 0; i < rows; ++i) {
        list.insert(screens::HighScoreRecord{i + 1,
                                             {},
                                             "You",
                                             1000000 - i * 7,
                                             "separator",
                                             i % 2 ? "row_background_1" : "row_background_0"});
    }

    // The finger goes up and down over the same 3,000 units whatever the length, 37 a frame.
    constexpr float kStep = 37, kTravel = 3000;
    float y = 800, travelled = 0, direction = -1;
    app.injectTouch(0, engine::TouchPhase::began, 270, y);
    for (auto _ : state) {
        y += direction * kStep;
        travelled += kStep;
        if (travelled >= kTravel) travelled = 0, direction = -direction;
        app.injectTouch(0, engine::TouchPhase::moved, 270, y);
        app.runFrame();
        app.renderer().render(app.stage());
    }
    app.injectTouch(0, engine::TouchPhase::ended, 270, y);
    state.SetItemsProcessed(state.iterations());
    state.counters["rowsDrawn"] = list.tableView()->endShown() - list.tableView()->firstShown();
    list.destroy();
    fs::remove_all(dir);
}
BENCHMARK(BM_ScrollHighScoreList)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
