/*
 * Chooses the process settings for a platform and builds the context, whose parts feed one
 * another: the device profile gives the id that storage is opened with, and storage serves the
 * preferences and records.
 */
#include "shell/context.h"

#include <utility>

namespace shell {

ProcessSettings processSettingsFor(const std::string& platformName,
                                   const ServiceSettings& services) {
    ProcessSettings process;
    const bool android = platformName == "Android";
    const AdNetworkPair& pair = android ? services.android : services.other;
    // A flat value that is present wins over the pair, even an empty text.
    process.adNetworkAppId = services.adNetworkAppId.value_or(pair.appId);
    process.adNetworkAppSignature = services.adNetworkAppSignature.value_or(pair.appSignature);
    if (android) {
        process.leaderboardID = services.leaderboardID;
        process.achievements = services.achievements;
        process.scoreToAchieve = {100, 500, 1000, 5000, 10000, 50000};
    }
    return process;
}

// Members are built in the order the header declares them. `this->` is needed because the
// parameters of the same name have been moved from by then.
Context::Context(engine::App& app, GameSettings config, engine::DeviceInfo platform)
    : app(app),
      config(std::move(config)),
      platform(std::move(platform)),
      device(classifyDevice(this->platform, this->config.services.adMobUnitIdAndroid,
                            this->config.services.adMobUnitIdApple)),
      storage(app.files().documentsDir(), device.deviceID, this->config.storageKey,
              this->config.cloudKey),
      preferences(storage),
      progress(storage),
      tutorial(storage, preferences) {}

}  // namespace shell
