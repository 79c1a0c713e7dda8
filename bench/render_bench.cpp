// Cost of drawing through the display tree against handing SDL the same quads directly.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "engine/clock.h"
#include "engine/display.h"
#include "engine/dump.h"
#include "engine/renderer.h"
#include "engine/stage.h"

namespace {

using namespace engine;

constexpr int kImages = 1000;

// 1,000 images of one 256 x 256 sheet (16 frames of 64 x 64), placed, turned and scaled in a
// few nested groups, as a busy game screen would have them.
struct Scene {
    // Members are initialised in the order declared, and the stage is built from the clock, so the
    // clock has to stay first.
    Clock clock;
    Stage stage{clock};
    // The size matches the ranges from which the image positions are drawn, 540 by 960.
    std::unique_ptr<Renderer> renderer = Renderer::createHeadless(540, 960);
    std::shared_ptr<ImageSheet> sheet;
    // Filled once by collectQuads: 4 vertices and 6 indices an image, so 4,000 and 6,000 in all.
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;

    // `scale`: 0.5 makes 32-unit images (mostly fill cost); 0.05 makes specks (mostly the walk).
    explicit Scene(float scale = 0.5f) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_RGBA32);
        // The pitch is in bytes and a pixel takes 4, hence the division: with a pitch of 1,024,
        // row 2 begins at pixel 512. Alpha 200 leaves the images partly transparent.
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x] =
                    SDL_MapRGBA(s->format, static_cast<Uint8>(x), static_cast<Uint8>(y), 128, 200);
        std::vector<SheetFrame> frames;
        // Frames run row by row: i = 5 is column 1 of row 1, at (64, 64).
        for (int i = 0; i < 16; ++i) {
            SheetFrame f;
            f.x = (i % 4) * 64, f.y = (i / 4) * 64, f.width = 64, f.height = 64;
            frames.push_back(f);
        }
        sheet = ImageSheet::fromSurface(s, "bench.png", std::move(frames));

        // A fixed seed gives every benchmark the same layout, so their figures can be compared.
        uint32_t seed = 12345;
        auto next = [&seed](int range) {
            // The unsigned product wraps at 32 bits by design. The low 8 bits are dropped because
            // they repeat with short periods in such a generator; the result lies in 0 to range -
            // 1.
            seed = seed * 1664525u + 1013904223u;
            return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
        };
        std::vector<Group*> groups;
        for (int i = 0; i < 10; ++i) {
            Group* g = stage.root().newGroup();
            g->setPosition(static_cast<float>(next(40)), static_cast<float>(next(40)));
            groups.push_back(g);
        }
        // Images are dealt out to the groups in turn, 100 to each. Frame numbers start at 1, so 1
        // + next(16) gives 1 to 16.
        for (int i = 0; i < kImages; ++i) {
            Image* image = groups[i % groups.size()]->add<Image>(sheet, 1 + next(16));
            image->setPosition(static_cast<float>(next(540)), static_cast<float>(next(960)));
            image->setRotation(static_cast<float>(next(360)));
            image->setScale(scale, scale);
        }
        // Has to come last: it takes a snapshot of the transforms, and later changes to the tree
        // would not reach the direct path.
        collectQuads();
    }

    // The quads the tree draws, in window pixels, for the direct path.
    void collectQuads() {
        Affine toWindow = stage.contentToWindow();
        for (int gi = 0; gi < stage.root().numChildren(); ++gi) {
            // The unchecked casts hold because the constructor puts only groups under the root and
            // only images in the groups.
            auto* g = static_cast<Group*>(stage.root().child(gi));
            for (int i = 0; i < g->numChildren(); ++i) {
                auto* image = static_cast<Image*>(g->child(i));
                const SheetFrame& f = sheet->frame(image->frameIndex());
                // The right-hand transform applies first: image to content, then content to
                // window.
                Affine t = toWindow * image->contentTransform();
                Bounds b = image->localBounds();
                // Texture coordinates are fractions of the 256-pixel sheet: a frame at x = 64
                // spans 0.25 to 0.5.
                float u0 = f.x / 256.0f, v0 = f.y / 256.0f;
                float u1 = (f.x + f.width) / 256.0f, v1 = (f.y + f.height) / 256.0f;
                // Read before the corners are added, so it is the index of this quad's first
                // vertex. The fourth image has base 12 and the triangles 12, 13, 14 and 12, 14,
                // 15.
                int base = static_cast<int>(vertices.size());
                auto add = [&](float x, float y, float u, float v) {
                    Vec2 p = t.apply({x, y});
                    vertices.push_back({{p.x, p.y}, {255, 255, 255, 255}, {u, v}});
                };
                add(b.xMin, b.yMin, u0, v0);
                add(b.xMax, b.yMin, u1, v0);
                add(b.xMax, b.yMax, u1, v1);
                add(b.xMin, b.yMax, u0, v1);
                for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(base + k);
            }
        }
    }

    // The lower bound for the tree: no walk and no transforms, just a clear and one geometry call
    // for all the quads.
    void drawDirect() {
        SDL_Renderer* r = renderer->sdl();
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        SDL_RenderGeometry(r, sheet->texture(r), vertices.data(), static_cast<int>(vertices.size()),
                           indices.data(), static_cast<int>(indices.size()));
    }
};

void BM_RenderTree(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) scene.renderer->render(scene.stage);
    state.counters["drawCalls"] = static_cast<double>(scene.renderer->lastDrawCalls());
}
BENCHMARK(BM_RenderTree)->Unit(benchmark::kMillisecond);

// Uses the same default scale as BM_RenderTree, so both draw the same quads.
void BM_RenderDirect(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) scene.drawDirect();
}
BENCHMARK(BM_RenderDirect)->Unit(benchmark::kMillisecond);

// Both paths in turn, so that the ratio is measured under the same conditions. The argument is
// the image scale in hundredths.
void BM_RenderTreeOverDirect(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    // 50 becomes 0.5 and 5 becomes 0.05.
    Scene scene(static_cast<float>(state.range(0)) / 100);
    Clock::duration tree{}, direct{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        scene.renderer->render(scene.stage);
        auto t1 = Clock::now();
        scene.drawDirect();
        auto t2 = Clock::now();
        tree += t1 - t0;
        direct += t2 - t1;
    }
    // A ratio of total times, not a mean of ratios: 3 ms of tree against 2 ms of direct drawing
    // gives 1.5.
    state.counters["ratio"] =
        static_cast<double>(tree.count()) / static_cast<double>(direct.count());
}
BENCHMARK(BM_RenderTreeOverDirect)->Arg(50)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_DumpTree(benchmark::State& state) {
    Clock clock;
    Stage stage{clock};
    auto sheet = ImageSheet::fromSurface(
        SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32), "dump.png", {});
    // 20 groups of 9 images make 201 objects with the root. Nothing is rendered, so the sheet's
    // pixels are left unpainted.
    for (int g = 0; g < 20; ++g) {
        Group* group = stage.root().newGroup();
        group->setPosition(g * 3.3f, g * 7.7f);
        for (int i = 0; i < 9; ++i) group->add<Image>(sheet, 1)->setRotation(i * 11.0f);
    }
    // Times both building the dump and turning it into text; DoNotOptimize keeps the unused result
    // from being optimised away.
    for (auto _ : state) benchmark::DoNotOptimize(dumpObject(stage.root()).dump());
}
BENCHMARK(BM_DumpTree)->Unit(benchmark::kMicrosecond);

}  // namespace
