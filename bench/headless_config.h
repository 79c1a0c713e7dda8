// The settings of a headless app for the benchmarks: its folders under `dir`, the game's art.
#pragma once

#include <filesystem>

#include "engine/app.h"

namespace bench {

inline engine::AppConfig headlessConfig(const std::filesystem::path& dir) {
    engine::AppConfig config;
    config.headless = true;
    config.documentsDir = dir / "documents";
    config.temporaryDir = dir / "temporary";
    config.resourceDir = TUMBLET_RES_DIR;
    return config;
}

}  // namespace bench
