// What the application owns for the game's modules: the device profile, the process-wide
// settings, protected storage and the preferences. Built once in main (tests build fresh ones);
// the online modules live beside it in online::Services.
#pragma once

#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/device_info.h"
#include "shell/device.h"
#include "shell/progress_records.h"
#include "shell/records.h"
#include "shell/settings.h"
#include "shell/storage.h"
#include "shell/tutorial_progress.h"

namespace shell {

// Written once at start-up; afterwards only playCounter changes.
struct ProcessSettings {
    std::string adNetworkAppId, adNetworkAppSignature, leaderboardID;
    std::vector<std::string> achievements;
    std::vector<int> scoreToAchieve;
    int playCounter = 0;
};

// The per-platform values: the Android ones on "Android", the second pair elsewhere.
ProcessSettings processSettingsFor(const std::string& platformName,
                                   const ServiceSettings& services);

struct Context {
    // Builds the device profile from `platform` (the platform's answers, overrides applied) and
    // opens storage in the app's documents directory. The preferences are not loaded yet.
    Context(engine::App& app, GameSettings config, engine::DeviceInfo platform);
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    engine::App& app;
    GameSettings config;
    engine::DeviceInfo platform;
    Device device;
    ProcessSettings process;
    Storage storage;
    Preferences preferences;
    ProgressRecords progress;   // records "u" and "a"
    TutorialProgress tutorial;  // the preferences' `tutorial` and the record "seen"
};

}  // namespace shell
