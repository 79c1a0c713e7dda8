// Loading what a screen shows: every sheet and font the menu (with its panels) and the game scene
// need, decoded and uploaded as textures to a headless software renderer. And the score's bitmap
// text laid out anew, as it is in every frame of a flight.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "assets/assets.h"
#include "engine/clock.h"
#include "engine/files.h"
#include "engine/renderer.h"
#include "engine/stage.h"

namespace {

// Loads a screen's assets afresh and makes their textures; gives their bytes, or 0 on failure.
size_t loadScreen(const engine::Files& files, std::span<const std::string_view> names,
                  SDL_Renderer* renderer) {
    assets::Assets assets(files);
    size_t bytes = 0;
    for (std::string_view name : names) {
        std::shared_ptr<engine::ImageSheet> sheet;
        if (name.starts_with("fonts.")) {
            if (auto font = assets.font(name)) sheet = font->sheet();
        } else if (const assets::SheetDescriptor* s = assets.sheet(name)) {
            sheet = s->imageSheet();
        }
        if (!sheet || !sheet->texture(renderer)) return 0;
        bytes += sheet->textureBytes();
    }
    return bytes;  // the textures go with `assets`, before the renderer
}

void loadScreenBenchmark(benchmark::State& state, std::span<const std::string_view> names) {
    const engine::Files files("/nonexistent", "/nonexistent", TUMBLET_RES_DIR);
    auto renderer = engine::Renderer::createHeadless(540, 960);
    if (!renderer) {
        state.SkipWithError("no headless renderer");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = loadScreen(files, names, renderer->sdl());
        if (!bytes) {
            state.SkipWithError("assets under res/ are missing");
            return;
        }
    }
    state.counters["textureBytes"] = static_cast<double>(bytes);
    state.counters["textureMiB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["sheets"] = static_cast<double>(names.size());
}

void BM_LoadMenuScreen(benchmark::State& state) {
    loadScreenBenchmark(state, assets::menuScreenAssets());
}
void BM_LoadGameScreen(benchmark::State& state) {
    loadScreenBenchmark(state, assets::gameScreenAssets());
}

BENCHMARK(BM_LoadMenuScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGameScreen)->Unit(benchmark::kMillisecond);

// One new score in the current-score font: "12,345" and "12,346" in turn.
void BM_ScoreTextLayout(benchmark::State& state) {
    const engine::Files files("/nonexistent", "/nonexistent", TUMBLET_RES_DIR);
    assets::Assets assets(files);
    engine::Clock clock;
    engine::Stage stage(clock);
    assets::BitmapText* text = assets.text(stage.root(), "fonts.artifikaCurrentscore", "0");
    if (!text) {
        state.SkipWithError("the font under res/ is missing");
        return;
    }
    const std::string_view scores[2] = {"12,345", "12,346"};
    int turn = 0;
    for (auto _ : state) {
        text->setText(scores[turn]);
        turn ^= 1;
        benchmark::DoNotOptimize(text->width());
    }
}
BENCHMARK(BM_ScoreTextLayout);

}  // namespace
