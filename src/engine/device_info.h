// What the platform tells about the device: model, platform name, environment, pixel size, id.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// Where the desktop answers come from; tests point these at their own files.
struct DeviceSources {
    std::filesystem::path productName = "/sys/class/dmi/id/product_name";
    std::vector<std::filesystem::path> machineIds = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
};
DeviceInfo desktopDeviceInfo(int pixelWidth, int pixelHeight, std::string_view appKey,
                             const DeviceSources& sources);

}  // namespace engine
