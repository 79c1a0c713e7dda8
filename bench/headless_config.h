// The settings of a headless app for the benchmarks: its folders under `dir`, the game's art; and
// the preferences of a player who has been through the tutorial, so that no card stops a run.
#pragma once

#include <filesystem>
#include <string>

#include "engine/app.h"
#include "engine/device_info.h"
#include "shell/device.h"
#include "shell/settings.h"
#include "shell/storage.h"

namespace bench {

inline engine::AppConfig headlessConfig(const std::filesystem::path& dir) {
    engine::AppConfig config;
    config.headless = true;
    config.documentsDir = dir / "documents";
    config.temporaryDir = dir / "temporary";
    config.resourceDir = TUMBLET_RES_DIR;
    return config;
}

// For the game executable's data folder; no `deviceId` stands for this machine's own.
inline bool writeTutorialSeen(const std::filesystem::path& dataDir, std::string deviceId = {}) {
    if (deviceId.empty())
        deviceId = engine::desktopDeviceInfo(540, 960, shell::kDeviceIdKey).deviceId;
    std::filesystem::create_directories(dataDir);
    shell::Storage storage(dataDir, deviceId, shell::GameSettings::kDefaultStorageKey,
                           shell::GameSettings::kDefaultCloudKey);
    return storage.saveTable({{"sound", true}, {"tutorial", false}}, shell::kPrefFile);
}

}  // namespace bench
