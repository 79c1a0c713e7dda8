/*
 * Reads the device secret from its record, or draws a new one and stores it before handing it out,
 * so that a caller never holds a new secret that was not saved.
 */
#include "online/device_secret.h"

#include "engine/crypto.h"
#include "engine/log.h"
#include "online/cloud_wire.h"
#include "shell/storage.h"

namespace online {

std::optional<std::string> loadOrMakeDeviceSecret(shell::Storage& storage) {
    if (const auto stored = storage.loadTable(kDeviceSecretFile)) {
        auto it = stored->find("secret");
        // A record whose member is missing, not a text or malformed counts as none, and the new
        // one takes its place.
        if (it != stored->end() && it->is_string() &&
            cloud_wire::isDeviceSecret(it->get_ref<const std::string&>())) {
            return it->get<std::string>();
        }
    }
    const auto bytes = engine::crypto::randomBytes(32);
    if (!bytes) {
        engine::log(engine::LogLevel::warning, "no random bits for the device secret");
        return std::nullopt;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string secret;
    // High half first: the byte 0xA7 becomes "a7".
    for (unsigned char c : *bytes) secret.append({kHex[c >> 4], kHex[c & 15]});
    // A secret that is not stored would change at the next start and lock this device out.
    if (!storage.saveTable({{"secret", secret}}, kDeviceSecretFile)) return std::nullopt;
    return secret;
}

}  // namespace online
