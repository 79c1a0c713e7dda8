/*
 * Checks Base64, AES-128-CBC and HMAC-SHA-256 against fixed answers, so that an error shared by
 * both directions cannot cancel itself out, and random bytes by size and difference. Ciphertext is
 * raw bytes and goes through Base64 to be compared as text. Decoding and decrypting give an empty
 * optional on bad input, which differs from a valid empty result.
 */
#include "engine/crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace engine::crypto {
namespace {

// RFC 4648 section 10.
TEST(Base64, KnownVectorsBothWays) {
    // Lengths 0 to 6 cover each remainder modulo 3: one byte left over ends in "==", two end in
    // "=", and none needs no padding.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64Encode(plain), encoded);
        EXPECT_EQ(base64Decode(encoded), plain) << encoded;
    }
}

TEST(Base64, BinaryRoundTripKeepsZeroBytesAndHighBytes) {
    std::string data;
    // All 256 byte values and three more zeros make 259 bytes, or 348 encoded characters, long
    // enough to show line breaks if the encoder added them.
    for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
    data += std::string(3, '\0');
    std::string encoded = base64Encode(data);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(base64Decode(encoded), data);
}

TEST(Base64, ToleratesWhitespaceAtTheEnds) {
    EXPECT_EQ(base64Decode("  Zm9vYmE=\n"), "fooba");
    EXPECT_EQ(base64Decode("Zm9v\r\n"), "foo");
}

TEST(Base64, RejectsMalformedText) {
    // These cover wrong lengths, whitespace inside the text, misplaced padding, data after
    // padding, and the "-" and "_" of the URL alphabet.
    for (const char* bad : {"Zm9", "Zm9vY", "Zm 9v", "Zm9v\nYmFy", "Zm9*", "Z===", "Zm=v", "=Zm9",
                            "Zg==Zg==", "Zm9v-_8="}) {
        EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
    }
}

// Expected texts computed with `openssl enc -aes-128-cbc -K <key> -iv 0... | base64`.
TEST(Aes128Cbc, MatchesOpensslCommandLine) {
    struct Case {
        const char* key;
        std::string plain;
        const char* base64;
    };
    // Padding is always added: 21 bytes grow to 32, and a text of exactly 16 bytes also becomes
    // 32.
    const Case cases[] = {
        {"abc123def456", "device|{\"sound\":true}", "S+Q7TkCC2hCck/zGnZIogFu7jtongixmJvMEsv9/Ddg="},
        {"abc123def456", "", "SnqXJnBl/XqbbX6TpuxoQg=="},  // a whole block of padding
        {"abc123def456", "0123456789abcdef", "Rjv/ZsDzpekHX25Wvs6T2+h4OuvE7T+8fsPGGoT477w="},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "hello", "6yTiB03plnDicjplx75LDA=="},  // key cut to 16
    };
    for (const Case& c : cases) {
        auto cipher = aes128CbcEncrypt(c.key, c.plain);
        ASSERT_TRUE(cipher);
        EXPECT_EQ(base64Encode(*cipher), c.base64) << c.plain;
        auto decoded = base64Decode(c.base64);
        ASSERT_TRUE(decoded);
        // Starts from the expected text, not from the cipher made above, so decryption is checked
        // on its own.
        EXPECT_EQ(aes128CbcDecrypt(c.key, *decoded), c.plain);
    }
}

TEST(Aes128Cbc, ZeroPaddedKeyEqualsExplicitZeros) {
    // The zeros are added as a counted string, since a literal would end at the first one. 12 and
    // 4 make the full 16 bytes.
    std::string padded = std::string("abc123def456") + std::string(4, '\0');
    EXPECT_EQ(aes128CbcEncrypt("abc123def456", "text"), aes128CbcEncrypt(padded, "text"));
}

TEST(Aes128Cbc, DecryptFailuresGiveNothing) {
    auto twoBlocks = *base64Decode("Rjv/ZsDzpekHX25Wvs6T2+h4OuvE7T+8fsPGGoT477w=");
    auto good = *base64Decode("S+Q7TkCC2hCck/zGnZIogFu7jtongixmJvMEsv9/Ddg=");
    EXPECT_EQ(aes128CbcDecrypt("abc123def456", ""), std::nullopt);
    EXPECT_EQ(aes128CbcDecrypt("abc123def456", good.substr(0, 31)), std::nullopt);  // length
    // The first block alone deciphers to "0123456789abcdef": its last byte is no padding.
    EXPECT_EQ(aes128CbcDecrypt("abc123def456", twoBlocks.substr(0, 16)), std::nullopt);
    // Only the padding reveals a wrong key, and about one in 256 would pass by chance; key and
    // text are fixed here, so the result does not vary.
    EXPECT_EQ(aes128CbcDecrypt("abc123def457", good), std::nullopt);  // wrong key, bad padding
}

// RFC 4231 test case 2.
TEST(HmacSha256, KnownAnswer) {
    EXPECT_EQ(hmacSha256Hex("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(RandomBytes, GivesTheCountAskedAndDiffers) {
    auto a = randomBytes(32), b = randomBytes(32);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 32u);
    EXPECT_NE(*a, *b);
    // Asking for nothing succeeds with an empty string instead of an empty optional.
    EXPECT_EQ(randomBytes(0), std::string());
}

}  // namespace
}  // namespace engine::crypto
