// The settings file: JSON, every key optional, unknown keys ignored. The built-in values are
// fully offline: every service identifier is empty.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json.h"
#include "online/cloud_wire.h"  // the cloud payloads' cipher key

namespace shell {

// Overrides of what the platform tells about the device.
struct DeviceOverrides {
    std::optional<std::string> id, model, platform, environment;
    std::optional<int> pixelWidth, pixelHeight;
};

struct AdNetworkPair {
    std::string appId, appSignature;
};

struct ServiceSettings {
    AdNetworkPair android, other;  // the two pairs of the per-platform settings
    // The pair of the platform the game runs on, over the one chosen from the two above.
    std::optional<std::string> adNetworkAppId, adNetworkAppSignature;
    std::string leaderboardID;  // used on Android only
    std::vector<std::string> achievements;
    std::string adMobUnitIdAndroid, adMobUnitIdApple;
    std::string facebookAppId, iOSAppId;
    // Every key of "services" as given, for the modules that add keys of their own.
    nlohmann::json raw = nlohmann::json::object();

    // A text under "services", or "" when it is absent or not a text.
    std::string text(std::string_view key) const;
};

struct GameSettings {
    static constexpr const char* kDefaultStorageKey = "Rk7pQ2mW9xLb";
    static constexpr const char* kDefaultCloudKey = online::cloud_wire::kDefaultCloudKey;

    std::string storageKey = kDefaultStorageKey;
    std::string cloudKey = kDefaultCloudKey;
    // The program that opens web addresses, over the platform's own; "" opens none.
    std::optional<std::string> urlOpener;
    DeviceOverrides device;
    ServiceSettings services;
};

// Settings from a JSON text; nothing when it is not a JSON object (`error` says why). Keys of the
// wrong type keep their defaults and are named in `warnings`.
std::optional<GameSettings> parseSettings(std::string_view text,
                                          std::vector<std::string>* warnings = nullptr,
                                          engine::JsonError* error = nullptr);

// Reads the file. A missing file gives the defaults quietly; an unreadable or malformed one gives
// the defaults after one line in the log.
GameSettings loadSettings(const std::filesystem::path& path);

}  // namespace shell
