#include "engine/device_info.h"

#include <SDL.h>
#include <unistd.h>

#include <climits>

#include "engine/crypto.h"
#include "engine/files.h"

namespace engine {

namespace {

constexpr size_t kSmallFile = 4096;

std::string trimmed(std::string text) {
    const char* space = " \t\r\n";
    size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

std::string firstLineOf(const std::filesystem::path& path) {
    auto content = Files::read(path, kSmallFile);
    return content ? trimmed(*content) : std::string();
}

// What makes this machine itself; the host name only when no machine id is found.
std::string machineIdentity(const DeviceSources& sources) {
    for (const auto& path : sources.machineIds) {
        if (std::string id = firstLineOf(path); !id.empty()) return id;
    }
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) == 0 && host[0]) return std::string("host:") + host;
    return "host:unknown";
}

}  // namespace

DeviceInfo desktopDeviceInfo(int pixelWidth, int pixelHeight, std::string_view appKey,
                             const DeviceSources& sources) {
    DeviceInfo info;
    info.model = firstLineOf(sources.productName);
    if (info.model.empty()) info.model = "Linux";
    info.platform = SDL_GetPlatform();
    info.environment = "device";
    info.pixelWidth = pixelWidth;
    info.pixelHeight = pixelHeight;
    // Hashed under the app's key: stable per machine, and the raw machine id never leaves it.
    info.deviceId = crypto::hmacSha256Hex(appKey, machineIdentity(sources)).substr(0, 32);
    return info;
}

DeviceInfo desktopDeviceInfo(int pixelWidth, int pixelHeight, std::string_view appKey) {
    return desktopDeviceInfo(pixelWidth, pixelHeight, appKey, DeviceSources{});
}

}  // namespace engine
