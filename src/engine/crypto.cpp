/*
 * Wraps OpenSSL behind functions that take string views and return owned strings, with the bytes()
 * overloads bridging to the unsigned char pointers it works on. Failure shows as an empty
 * optional, or as an empty string from the encoders and digests. Lengths that OpenSSL takes as int
 * are checked before the cast. Both AES functions run through aes128Cbc, and the hexadecimal and
 * URL forms are built on the plain ones.
 */
#include "engine/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <climits>
#include <memory>

namespace engine::crypto {

namespace {

// Lets the unique_ptr free the context on every return path of aes128Cbc.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

const unsigned char* bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}
unsigned char* bytes(std::string& text) {
    return reinterpret_cast<unsigned char*>(text.data());
}

std::string toHex(std::string_view data) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * data.size());
    // The bytes must be unsigned: a plain char of 0x80 or more may be negative, and its shifted
    // value would index outside kHex. 0xab gives digits 10 and 11, "ab".
    for (unsigned char byte : data) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0xf];
    }
    return hex;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool isBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

std::optional<std::string> aes128Cbc(std::string_view keyText, std::string_view input,
                                     bool encrypt) {
    // The margin keeps the input length, and the output length with its padding, within int.
    if (input.size() > static_cast<size_t>(INT_MAX) - 32) return std::nullopt;
    std::array<unsigned char, 16> key{};  // zero-padded or cut
    for (size_t i = 0; i < key.size() && i < keyText.size(); ++i) {
        key[i] = static_cast<unsigned char>(keyText[i]);
    }
    const std::array<unsigned char, 16> iv{};

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    // PKCS#7 padding is the EVP default.
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data(),
                          encrypt ? 1 : 0) != 1) {
        return std::nullopt;
    }
    // Encryption adds 1 to 16 bytes: 5 bytes become 16, and 16 become 32. One spare block covers
    // that, and decryption too.
    std::string out(input.size() + 16, '\0');
    int written = 0, last = 0;
    // The final call writes after the bytes already produced. When decrypting, it is also the step
    // that finds bad padding, which makes the whole result nothing.
    if (EVP_CipherUpdate(ctx.get(), bytes(out), &written, bytes(input),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), bytes(out) + written, &last) != 1) {
        OPENSSL_cleanse(key.data(), key.size());
        return std::nullopt;
    }
    // OPENSSL_cleanse is used because a plain memset of an array about to go out of scope can be
    // optimised away.
    OPENSSL_cleanse(key.data(), key.size());
    out.resize(static_cast<size_t>(written + last));
    return out;
}

}  // namespace

std::string base64Encode(std::string_view data) {
    // Every 3 bytes become 4 characters, so this bound keeps the encoded length within int. Longer
    // data gives the same empty string as empty data.
    if (data.size() > static_cast<size_t>(INT_MAX) / 4 * 3) return {};
    // EVP_EncodeBlock also writes a terminating zero, hence the extra byte. Its count leaves that
    // zero out, so the resize below drops it.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(bytes(out), bytes(data), static_cast<int>(data.size()));
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    text = trimmed(text);
    // Only outer white space was trimmed, so a line break inside the text is refused, here or by
    // the character check.
    if (text.size() % 4 != 0 || text.size() > static_cast<size_t>(INT_MAX)) return std::nullopt;

    // EVP_DecodeBlock skips some characters and keeps the padding's zero bytes, so check the
    // text first and count the padding ourselves.
    size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    // "QQ==" counts 2 and later loses two of its three decoded bytes, leaving "A". An "=" anywhere
    // else stays in the range checked below and is refused.
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    for (size_t i = 0; i < text.size() - padding; ++i) {
        if (!isBase64Char(text[i])) return std::nullopt;
    }
    if (text.empty()) return std::string();

    std::string out(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(bytes(out), bytes(text), static_cast<int>(text.size()));
    if (n < 0 || static_cast<size_t>(n) != out.size()) return std::nullopt;
    out.resize(out.size() - padding);
    return out;
}

std::optional<std::string> aes128CbcEncrypt(std::string_view keyText, std::string_view plain) {
    return aes128Cbc(keyText, plain, true);
}

std::optional<std::string> aes128CbcDecrypt(std::string_view keyText, std::string_view cipher) {
    // Padding is added even to empty text, so a real result of encryption has at least one whole
    // block.
    if (cipher.empty() || cipher.size() % 16 != 0) return std::nullopt;
    return aes128Cbc(keyText, cipher, false);
}

std::string hmacSha256Hex(std::string_view key, std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (key.size() > static_cast<size_t>(INT_MAX) ||
        !HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes(data), data.size(),
              digest, &length)) {
        return {};
    }
    return toHex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string sha256(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string sha256Hex(std::string_view data) {
    return toHex(sha256(data));
}

std::string base64UrlEncode(std::string_view data) {
    // Only the alphabet and the padding differ from base64Encode: "+/8=" becomes "-_8".
    std::string text = base64Encode(data);
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (char& c : text) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return text;
}

std::optional<std::string> randomBytes(size_t count) {
    if (count > static_cast<size_t>(INT_MAX)) return std::nullopt;
    std::string out(count, '\0');
    // A count of 0 gives an empty string, not a failure, without asking the generator.
    if (count > 0 && RAND_bytes(bytes(out), static_cast<int>(count)) != 1) return std::nullopt;
    return out;
}

}  // namespace engine::crypto
