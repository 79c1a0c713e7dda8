// A fresh headless App over a folder of its own, for the shell's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>

#include "engine/app.h"
#include "shell/temp_dir.h"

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
        const uint32_t rate = 22050, samples = rate * milliseconds / 1000, bytes = samples * 2;
        std::ofstream out(dir.path() / "res" / relative, std::ios::binary);
        auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out.write("RIFF", 4);
        u32(36 + bytes);
        out.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(1);
        u32(rate);
        u32(rate * 2);
        u16(2);
        u16(16);
        out.write("data", 4);
        u32(bytes);
        out << std::string(bytes, '\0');
    }
    // Runs frames until the game clock reaches the time.
    void runUntil(double ms) const {
        while (app->nowMs() < ms - 1e-6) app->runFrame();
    }

    TempDir dir;
    std::unique_ptr<engine::App> app;
    bool ok = false;
};

}  // namespace shell_test
