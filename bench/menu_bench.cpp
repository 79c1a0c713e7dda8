// The main menu: from entering the scene to its first frame drawn, and one frame of a panel's
// slide (the transition steps and the whole screen drawn).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "assets/assets.h"
#include "assets/catalogue.h"
#include "engine/app.h"
#include "engine/renderer.h"
#include "headless_config.h"
#include "online/services.h"
#include "screens/menu_scene.h"
#include "shell/context.h"

namespace {

namespace fs = std::filesystem;

// The game's app as start-up leaves it, the menu registered beside an empty scene to leave to.
struct MenuBench {
    explicit MenuBench(const char* name)
        : dir(fs::temp_directory_path() /
              (std::string("tumblet_menu_bench_") + name + "_" + std::to_string(getpid()))),
          app(bench::headlessConfig(dir)) {
        ok = app.init();
        fs::create_directories(dir / "documents");
        assets = std::make_unique<assets::Assets>(app);
        ok = ok && assets->preload(assets::menuScreenAssets());
        context = std::make_unique<shell::Context>(
            app, shell::GameSettings{},
            engine::DeviceInfo{.model = "Linux", .platform = "Linux", .deviceId = "bench"});
        services = online::makeDesktopServices(*context);
        app.scenes().registerScene("sceneMenu", [this] {
            return std::make_unique<screens::MenuScene>(*context, *services, *assets);
        });
        app.scenes().registerScene("away", [] { return std::make_unique<engine::Scene>(); });
    }
    ~MenuBench() {
        app.scenes().destroyAll();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // One frame, drawn as a window would draw it.
    void frame() {
        app.runFrame();
        app.renderer().render(app.stage());
    }
    screens::MenuScene* menu() {
        return dynamic_cast<screens::MenuScene*>(app.scenes().find("sceneMenu"));
    }

    fs::path dir;
    engine::App app;
    std::unique_ptr<assets::Assets> assets;
    std::unique_ptr<shell::Context> context;
    std::unique_ptr<online::Services> services;
    bool ok = false;
};

// Entering the menu (its create and show build everything) and drawing its first frame.
void BM_MenuStartToFirstFrame(benchmark::State& state) {
    MenuBench b("start");
    if (!b.ok) {
        state.SkipWithError("the app did not start");
        return;
    }
    for (auto _ : state) {
        b.app.scenes().gotoScene("sceneMenu");
        b.frame();
        state.PauseTiming();
        b.app.scenes().gotoScene("away");
        b.app.scenes().removeScene("sceneMenu");
        b.app.runFrame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MenuStartToFirstFrame)->Unit(benchmark::kMillisecond);

engine::DisplayObject* findNamed(engine::DisplayObject& object, const std::string& name) {
    if (object.name() == name) return &object;
    if (auto* group = dynamic_cast<engine::Group*>(&object)) {
        for (int i = 0; i < group->numChildren(); ++i) {
            if (auto* found = findNamed(*group->child(i), name)) return found;
        }
    }
    return nullptr;
}

void tap(engine::App& app, const engine::DisplayObject& object) {
    const engine::Bounds at = object.contentBounds();
    const float x = (at.xMin + at.xMax) / 2, y = (at.yMin + at.yMax) / 2;
    app.injectTouch(0, engine::TouchPhase::began, x, y);
    app.injectTouch(0, engine::TouchPhase::ended, x, y);
}

// A frame while the upgrade panel slides in or out over the menu (and the main page the other
// way), the button faces and the power-up animating all the while.
void BM_PanelSlideFrame(benchmark::State& state) {
    MenuBench b("slide");
    if (!b.ok) {
        state.SkipWithError("the app did not start");
        return;
    }
    b.app.scenes().gotoScene("sceneMenu");
    b.frame();
    engine::Group& root = b.app.stage().root();
    engine::DisplayObject* upgrade = findNamed(root, "btnUpgrade");
    if (!upgrade) {
        state.SkipWithError("no upgrade button");
        return;
    }
    // A slide lasts 45 frames; every measured frame is one of a slide in or out.
    constexpr int kSlideFrames = 44;
    bool in = true;
    int frames = kSlideFrames;
    for (auto _ : state) {
        if (frames == kSlideFrames) {
            state.PauseTiming();
            while (b.menu()->onTransition()) b.app.runFrame();
            engine::DisplayObject* back = findNamed(root, "sceneUpgrade");
            back = back ? findNamed(*back, "btnBack") : nullptr;
            if (in) {
                tap(b.app, *upgrade);
            } else if (back) {
                tap(b.app, *back);
            }
            in = !in;
            frames = 0;
            state.ResumeTiming();
        }
        b.frame();
        ++frames;
    }
}
BENCHMARK(BM_PanelSlideFrame)->Unit(benchmark::kMillisecond);

}  // namespace
