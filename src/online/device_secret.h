// The device secret: 256 random bits made at the game's first start and kept as a protected
// record of their own ("k"), beside the others in the data folder. The cloud requests carry it
// so that the server opens this device's backup to this device only. It is never printed, and
// goes nowhere but to the game's own server.
#pragma once

#include <optional>
#include <string>

namespace shell {
class Storage;
}

namespace online {

inline constexpr const char* kDeviceSecretFile = "k";

// The stored secret (64 lower-case hexadecimal digits), made and stored first when there is
// none. Nothing when no random bits or no store could be had: then no secret is sent, and the
// server opens no backup for this device.
std::optional<std::string> loadOrMakeDeviceSecret(shell::Storage& storage);

}  // namespace online
