// Base64, AES-128-CBC and HMAC over OpenSSL. Every failure gives nothing, never a crash.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine::crypto {

// Standard alphabet with "=" padding, on one line.
std::string base64Encode(std::string_view data);
std::optional<std::string> base64Decode(std::string_view text);

// AES-128-CBC with the key text's bytes padded with zero bytes (or cut) to 16, an all-zero IV and
// PKCS#7 padding.
std::optional<std::string> aes128CbcEncrypt(std::string_view keyText, std::string_view plain);
std::optional<std::string> aes128CbcDecrypt(std::string_view keyText, std::string_view cipher);

// HMAC-SHA256 of data under key, as lower-case hexadecimal (64 digits).
std::string hmacSha256Hex(std::string_view key, std::string_view data);

// SHA-256 of data: the 32 raw bytes, and as lower-case hexadecimal (64 digits).
std::string sha256(std::string_view data);
std::string sha256Hex(std::string_view data);

// Base64 with the URL alphabet ("-" and "_") and no padding, as OAuth's PKCE uses it.
std::string base64UrlEncode(std::string_view data);

// Random bytes from OpenSSL's generator (not for game logic: that uses the seeded App random).
std::optional<std::string> randomBytes(size_t count);

}  // namespace engine::crypto
