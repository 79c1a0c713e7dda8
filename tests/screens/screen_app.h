// A fresh headless App over the game's own resources and a documents folder of its own, with the
// game's assets and shell context, for the screens' tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "assets/assets.h"
#include "common/temp_dir.h"
#include "engine/app.h"
#include "shell/context.h"

namespace screens_test {

inline engine::AppConfig headlessConfig(const std::filesystem::path& dir) {
    engine::AppConfig config;
    config.headless = true;
    config.documentsDir = dir / "data";
    config.temporaryDir = dir / "tmp";
    config.resourceDir = TUMBLET_RES_DIR;
    return config;
}

struct ScreenApp {
    ScreenApp() : app(headlessConfig(dir.path())) {
        ok = app.init();
        std::filesystem::create_directories(dir.path() / "data");
    }
    // Runs frames until the game clock reaches the time.
    void runUntil(double ms) {
        while (app.nowMs() < ms - 1e-6) app.runFrame();
    }
    void runFrames(int n) {
        for (int i = 0; i < n; ++i) app.runFrame();
    }

    test_util::TempDir dir;
    engine::App app;
    bool ok = false;
    assets::Assets assets{app};
};

}  // namespace screens_test
