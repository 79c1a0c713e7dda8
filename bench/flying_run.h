// A run of the real scene in a headless app, launched at full power and kept in flight: when the
// rock slows down it is thrown on again. Without `fly`, the app is only taken to the run's scene.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "assets/assets.h"
#include "engine/app.h"
#include "game/game_scene.h"
#include "game/run_model.h"
#include "game/run_probe.h"
#include "headless_config.h"
#include "online/services.h"
#include "shell/context.h"
#include "shell/retry_scene.h"
#include "shell/scene_names.h"

namespace bench {

namespace fs = std::filesystem;

// The virtual screen's size (0: 540 x 960), the app's seed and the upgrade levels stored before
// the first run.
struct FlyingRunOptions {
    int width = 0, height = 0;
    uint64_t seed = 1;
    shell::UpgradeLevels levels = {};
};

class FlyingRun {
  public:
    explicit FlyingRun(bool fly = true, shell::GameSettings settings = {},
                       FlyingRunOptions options = {})
        : dir_(fs::temp_directory_path() / ("tumblet_game_bench_" + std::to_string(getpid()))) {
        engine::AppConfig config = headlessConfig(dir_);
        config.windowWidth = options.width;
        config.windowHeight = options.height;
        config.seed = options.seed;
        fs::create_directories(config.documentsDir);
        app_ = std::make_unique<engine::App>(config);
        if (!app_->init()) return;
        engine::DeviceInfo platform;
        platform.deviceId = "bench-device";
        platform.platform = "Linux";
        context_ = std::make_unique<shell::Context>(*app_, std::move(settings), platform);
        // A player who has been through the tutorial: no card stops the run.
        context_->preferences.settings["tutorial"] = false;
        context_->preferences.savePref();
        context_->progress.saveUpgradeLevels(options.levels);
        services_ = online::makeDesktopServices(*context_);
        assets_ = std::make_unique<assets::Assets>(*app_);
        app_->scenes().registerScene(shell::scene::game, [this] {
            return game::makeGameScene(*context_, *services_, *assets_, runs_, context_->tutorial);
        });
        app_->scenes().registerScene(shell::scene::retry, [this] {
            return std::make_unique<shell::RetryScene>(app_->scenes());
        });
        app_->scenes().registerScene(shell::scene::menu,
                                     [] { return std::make_unique<engine::Scene>(); });
        app_->scenes().gotoScene(shell::scene::game);
        if (!fly) {
            ok_ = true;
            return;
        }
        for (int i = 0; i < 40; ++i) app_->runFrame();
        // Release with the marker at the end of the bar, then hold the booster.
        for (int i = 0; i < 60 && markerOffset() < 170; ++i) app_->runFrame();
        app_->injectTouch(0, engine::TouchPhase::began, 330, 785);
        app_->injectTouch(0, engine::TouchPhase::ended, 330, 785);
        app_->runFrame();
        app_->injectTouch(1, engine::TouchPhase::began, 270, 400);
        if (runs_.current()) rock_ = app_->physics().bodyOf(*runs_.current()->rock());
        // Warm up: the pools, the ground chain and the timers reach their working sizes.
        for (int i = 0; i < 600; ++i) frame();
        const game::RunProbe* run = runs_.current();
        ok_ = run && run->model().state().isLaunched && !run->model().isOver();
    }
    ~FlyingRun() {
        if (app_) app_->scenes().destroyAll();
        services_.reset();
        app_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    FlyingRun(const FlyingRun&) = delete;
    FlyingRun& operator=(const FlyingRun&) = delete;

    bool ok() const { return ok_; }
    engine::App& app() { return *app_; }
    shell::Context& context() { return *context_; }
    online::Services& services() { return *services_; }
    game::RunWatch& runs() { return runs_; }

    // The player's way to a new run: the retry scene removes the run's scene, and a new one is
    // built and shown. Gives the frames it took.
    int restart() {
        rock_ = nullptr;
        app_->scenes().gotoScene(shell::scene::retry);
        int frames = 0;
        do {
            app_->runFrame();
            ++frames;
        } while (
            (app_->scenes().currentName() != shell::scene::game || app_->scenes().inTransition()) &&
            frames < 100);
        return frames;
    }

    void frame() {
        // The rock's body lives as long as the run, which never ends here.
        if (rock_ && rock_->linearVelocity().x < 100) rock_->setLinearVelocity({600, -500});
        app_->runFrame();
    }

  private:
    double markerOffset() const { return runs_.current() ? runs_.current()->powerOffset() : 0.0; }

    fs::path dir_;
    game::RunWatch runs_;
    std::unique_ptr<engine::App> app_;
    std::unique_ptr<shell::Context> context_;
    std::unique_ptr<online::Services> services_;
    std::unique_ptr<assets::Assets> assets_;
    engine::Body* rock_ = nullptr;
    bool ok_ = false;
};

}  // namespace bench
