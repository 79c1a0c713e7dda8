// What the platform tells about the device: model, platform name, environment, pixel size, id.
#pragma once

#include <string>
#include <string_view>

namespace engine {

struct DeviceInfo {
    std::string model;        // desktop: the machine's product name, or "Linux"
    std::string platform;     // SDL's platform name, e.g. "Linux", "Android", "iOS"
    std::string environment;  // "device" or "simulator"
    int pixelWidth = 540, pixelHeight = 960;
    std::string deviceId;  // stable per machine, reveals nothing of it
};

// The desktop's own answers. The id is HMAC-SHA256 of /etc/machine-id under appKey, 32 hex digits.
DeviceInfo desktopDeviceInfo(int pixelWidth, int pixelHeight, std::string_view appKey);

}  // namespace engine
