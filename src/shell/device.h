// The device profile: built once at start-up from what the platform tells, read-only afterwards.
#pragma once

#include <string>

#include "engine/device_info.h"

namespace shell {

struct DeviceOverrides;

// Keys the machine id into a device id of our own, so that it reveals nothing of the machine.
inline constexpr const char* kDeviceIdKey = "tumblet.device";

struct Device {
    std::string deviceID;
    std::string deviceOS;  // "iOS" or "Android"
    bool isApple = false, is_iPad = false, isAndroid = false, isGoogle = false;
    bool isKindleFire = false, isNook = false, isTall = false, isSimulator = false;
    std::string adMobUnitId;
};

// The classification; model names are compared with their exact letter case.
Device classifyDevice(const engine::DeviceInfo& info, const std::string& adMobUnitIdAndroid,
                      const std::string& adMobUnitIdApple);

// The platform's answers with the settings' overrides over them.
engine::DeviceInfo applyOverrides(engine::DeviceInfo info, const DeviceOverrides& overrides);

}  // namespace shell
