// A fresh headless App over a folder of its own, for the shell's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/silent_wav.h"
#include "common/temp_dir.h"
#include "engine/app.h"

namespace shell_test {

struct HeadlessApp {
    HeadlessApp() {
        std::filesystem::create_directories(dir.path() / "res" / "sounds");
        engine::AppConfig config;
        config.headless = true;
        config.documentsDir = dir.path();
        config.temporaryDir = dir.path() / "tmp";
        config.resourceDir = dir.path() / "res";
        app = std::make_unique<engine::App>(config);
        ok = app->init();
    }
    // A silent mono 16-bit WAV of the given length under res/.
    void writeWav(const std::string& relative, int milliseconds) const {
        test_util::writeSilentWav(dir.path() / "res" / relative, 22050, milliseconds);
    }
    // Runs frames until the game clock reaches the time.
    void runUntil(double ms) const {
        while (app->nowMs() < ms - 1e-6) app->runFrame();
    }

    test_util::TempDir dir;
    std::unique_ptr<engine::App> app;
    bool ok = false;
};

}  // namespace shell_test
