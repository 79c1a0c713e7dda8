// Loading what a screen shows: every sheet and font the menu (with its panels) and the game scene
// need, decoded and uploaded as textures to a headless software renderer.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "assets/assets.h"
#include "engine/files.h"
#include "engine/renderer.h"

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

}  // namespace
