/*
 * Derives the device profile from the model name, the screen's size and the environment. Overrides
 * have to be applied to the platform's answers before they are classified.
 */
#include "shell/device.h"

#include <string_view>

#include "shell/settings.h"

namespace shell {

Device classifyDevice(const engine::DeviceInfo& info, const std::string& adMobUnitIdAndroid,
                      const std::string& adMobUnitIdApple) {
    const std::string_view model = info.model;
    Device device;
    device.deviceID = info.deviceId;
    device.isSimulator = info.environment == "simulator";
    // The width test prevents a division by zero, and the cast keeps the fraction: 1136 / 640
    // gives 1.775, which is tall, while 960 / 640 is exactly 1.5 and is not.
    device.isTall =
        info.pixelWidth > 0 && static_cast<double>(info.pixelHeight) / info.pixelWidth > 1.5;
    // Only the model decides, not info.platform. Any name without this prefix, even an empty one,
    // counts as Android.
    if (model.starts_with("iP")) {
        device.isApple = true;
        device.is_iPad = model.starts_with("iPad");
        device.deviceOS = "iOS";
    } else {
        device.isAndroid = true;
        // Assumed for Android until a Kindle or Nook name withdraws it.
        device.isGoogle = true;
        device.deviceOS = "Android";
        if (model == "Kindle Fire" || model == "WFJWI" || model.starts_with("KF")) {
            device.isKindleFire = true;
            device.isGoogle = false;
        }
        if (model.starts_with("Nook") || model.starts_with("BNRV")) {
            device.isNook = true;
            device.isGoogle = false;
        }
    }
    if (device.isAndroid) device.adMobUnitId = adMobUnitIdAndroid;
    if (device.isApple) device.adMobUnitId = adMobUnitIdApple;
    return device;
}

// Works on its own copy. An override that is present wins even if it is empty or 0.
engine::DeviceInfo applyOverrides(engine::DeviceInfo info, const DeviceOverrides& overrides) {
    if (overrides.id) info.deviceId = *overrides.id;
    if (overrides.model) info.model = *overrides.model;
    if (overrides.platform) info.platform = *overrides.platform;
    if (overrides.environment) info.environment = *overrides.environment;
    if (overrides.pixelWidth) info.pixelWidth = *overrides.pixelWidth;
    if (overrides.pixelHeight) info.pixelHeight = *overrides.pixelHeight;
    return info;
}

}  // namespace shell
