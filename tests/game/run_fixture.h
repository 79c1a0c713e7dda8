// A run of the game scene inside the test process: a headless App with the real resources, the
// shell's context, the desktop services and the assets, the scenes "sceneGame", "retry" and a
// stand-in "sceneMenu". Frames are run one by one and input is injected between them.
#pragma once

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "assets/assets.h"
#include "common/temp_dir.h"
#include "engine/app.h"
#include "game/game_scene.h"
#include "game/run_model.h"
#include "game/run_probe.h"
#include "online/services.h"
#include "shell/context.h"
#include "shell/retry_scene.h"
#include "shell/scene_names.h"

namespace game::testing {

class RunFixture {
  public:
    static constexpr const char* kDeviceId = "run-fixture-device";

    explicit RunFixture(int windowWidth = 540, int windowHeight = 960, uint64_t seed = 1,
                        std::filesystem::path resourceDir = TUMBLET_RES_DIR) {
        std::filesystem::create_directories(dir_ / "documents");
        engine::AppConfig config;
        config.headless = true;
        config.windowWidth = windowWidth;
        config.windowHeight = windowHeight;
        config.seed = seed;
        config.documentsDir = dir_ / "documents";
        config.temporaryDir = dir_ / "temporary";
        config.resourceDir = std::move(resourceDir);
        app = std::make_unique<engine::App>(config);
        ok = app->init();
        engine::DeviceInfo platform;
        platform.deviceId = kDeviceId;
        platform.platform = "Linux";
        platform.model = "Linux";
        context = std::make_unique<shell::Context>(*app, shell::GameSettings{}, platform);
        // A player who has been through the tutorial: no card stops the runs.
        context->preferences.settings["tutorial"] = false;
        context->preferences.savePref();
        services = online::makeDesktopServices(*context);
        assets = std::make_unique<assets::Assets>(*app);
        app->scenes().registerScene(shell::scene::game, [this] {
            return makeGameScene(*context, *services, *assets, watch, context->tutorial);
        });
        app->scenes().registerScene(shell::scene::retry, [this] {
            return std::make_unique<shell::RetryScene>(app->scenes());
        });
        app->scenes().registerScene(shell::scene::menu,
                                    [] { return std::make_unique<engine::Scene>(); });
    }
    ~RunFixture() {
        if (app) app->scenes().destroyAll();
        services.reset();
        app.reset();
    }

    void start() {
        app->scenes().gotoScene(shell::scene::game);
        frames(1);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) app->runFrame();
    }
    engine::Scene* scene() const { return app->scenes().current(); }
    // The run in play, as autoplay sees it.
    const RunProbe* probe() const { return watch.current(); }
    const RunState& state() const { return probe()->model().state(); }
    const engine::DisplayObject* rock() const { return probe()->rock(); }
    std::optional<int64_t> finalScore() const { return probe()->model().finalScore(); }
    void touch(engine::TouchPhase phase, float x, float y, int id = 0) {
        app->injectTouch(id, phase, x, y);
    }
    // Runs frames until the power marker stands at the offset (in tenths of the bar).
    bool waitForMarker(int tenths, int limit = 200) {
        for (int i = 0; i < limit; ++i) {
            frames(1);
            nlohmann::json trace;
            scene()->publish(trace);
            if (std::abs(trace["powerOffset"].get<double>() - tenths * 17.1) < 1e-3) return true;
        }
        return false;
    }
    // Grabs the stem and lets go at once: a launch at the current angle and marker.
    void release() {
        touch(engine::TouchPhase::began, 330, 785);
        touch(engine::TouchPhase::ended, 330, 785);
    }
    // Runs until the run is over, at most `limit` frames; the frames it took, or -1.
    int runUntilOver(int limit = 3000) {
        for (int i = 1; i <= limit; ++i) {
            frames(1);
            if (probe() && state().isRunOver) return i;
        }
        return -1;
    }
    // Taps the named object of the scene at the centre of its bounds; false when it is not there.
    bool tap(std::string_view name);
    std::optional<shell::Record> record(const char* name) const {
        return context->storage.loadTable(name);
    }
    bool saveRecord(const shell::Record& r, const char* name) const {
        return context->storage.saveTable(r, name);
    }
    std::filesystem::path documents() const { return dir_ / "documents"; }

    bool ok = false;
    RunWatch watch;
    std::unique_ptr<engine::App> app;
    std::unique_ptr<shell::Context> context;
    std::unique_ptr<online::Services> services;
    std::unique_ptr<assets::Assets> assets;

  private:
    test_util::TempDir temp_;
    const std::filesystem::path& dir_ = temp_.path();
};

// The first visible object of that display name below `object`, or nullptr.
inline engine::DisplayObject* findNamed(engine::DisplayObject& object, std::string_view name) {
    if (object.name() == name) return &object;
    if (auto* group = dynamic_cast<engine::Group*>(&object)) {
        for (int i = 0; i < group->numChildren(); ++i) {
            if (auto* found = findNamed(*group->child(i), name)) return found;
        }
    }
    return nullptr;
}

inline bool RunFixture::tap(std::string_view name) {
    engine::DisplayObject* object = scene() ? findNamed(scene()->view(), name) : nullptr;
    if (!object) return false;
    engine::Bounds b = object->contentBounds();
    const float x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
    touch(engine::TouchPhase::began, x, y);
    touch(engine::TouchPhase::ended, x, y);
    return true;
}

// A run's published state.
inline nlohmann::json traceOf(const engine::Scene& scene) {
    nlohmann::json out;
    scene.publish(out);
    return out;
}

}  // namespace game::testing
