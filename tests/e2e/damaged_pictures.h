// Damaged pictures made from sound ones, for the tests of the decoders: the kinds of damage of the
// PNG test suites (a chunk's CRC, the zlib stream's own checksum, a cut in the data, a missing end
// chunk) and truncated JPEGs. Made here from the game's own pictures, nothing downloaded.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace e2e::pictures {

struct PngChunk {
    std::string type, data;
    uint32_t crc = 0;  // as stored
};

inline uint32_t bigEndian(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

inline void appendBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift & 0xff);
}

inline uint32_t crcOf(const std::string& type, const std::string& data) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(type.data()), static_cast<uInt>(type.size()));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    return static_cast<uint32_t>(crc);
}

constexpr size_t kSignatureSize = 8;

// The chunks of a PNG file, in order; empty when it is not one.
inline std::vector<PngChunk> chunksOf(const std::string& png) {
    std::vector<PngChunk> chunks;
    for (size_t at = kSignatureSize; at + 12 <= png.size();) {
        const uint32_t size = bigEndian(png, at);
        if (at + 12 + size > png.size()) return {};
        chunks.push_back(
            {png.substr(at + 4, 4), png.substr(at + 8, size), bigEndian(png, at + 8 + size)});
        at += 12 + size;
    }
    return chunks;
}

// A PNG file of the chunks, each with the CRC it carries.
inline std::string pngOf(const std::string& signature, const std::vector<PngChunk>& chunks) {
    std::string out = signature;
    for (const PngChunk& chunk : chunks) {
        appendBigEndian(out, static_cast<uint32_t>(chunk.data.size()));
        out += chunk.type + chunk.data;
        appendBigEndian(out, chunk.crc);
    }
    return out;
}

inline PngChunk chunk(std::string type, std::string data) {
    const uint32_t crc = crcOf(type, data);
    return {std::move(type), std::move(data), crc};
}

inline size_t find(const std::vector<PngChunk>& chunks, const std::string& type,
                   bool last = false) {
    size_t found = chunks.size();
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].type != type) continue;
        found = i;
        if (!last) break;
    }
    return found;
}

struct Damage {
    const char* name;
    std::function<std::string(const std::string& sound)> make;
};

// The damaged PNGs: each is refused by a decoder that checks what the format lets it check.
inline std::vector<Damage> damagedPngs() {
    auto edit = [](std::function<void(std::vector<PngChunk>&)> change) {
        return [change](const std::string& sound) {
            auto chunks = chunksOf(sound);
            change(chunks);
            return pngOf(sound.substr(0, kSignatureSize), chunks);
        };
    };
    return {
        {"the pixel data's CRC is wrong",
         edit([](auto& chunks) { chunks[find(chunks, "IDAT")].crc ^= 1; })},
        {"the header's CRC is wrong",
         edit([](auto& chunks) { chunks[find(chunks, "IHDR")].crc ^= 0x80000000u; })},
        {"a text chunk's CRC is wrong", edit([](auto& chunks) {
             PngChunk text = chunk("tEXt", std::string("Comment\0damaged", 15));
             text.crc ^= 1;
             chunks.insert(chunks.begin() + 1, text);
         })},
        {"the zlib stream's checksum is wrong, the chunk's CRC is right", edit([](auto& chunks) {
             PngChunk& data = chunks[find(chunks, "IDAT", true)];
             data.data.back() ^= 1;  // the last byte of the Adler-32 checksum
             data.crc = crcOf(data.type, data.data);
         })},
        {"cut in the pixel data",
         [](const std::string& sound) {
             auto chunks = chunksOf(sound);
             const PngChunk& data = chunks[find(chunks, "IDAT")];
             const size_t at = sound.find("IDAT") + 4 + data.data.size() / 2;
             return sound.substr(0, at);
         }},
        {"without its end chunk",
         [](const std::string& sound) { return sound.substr(0, sound.size() - 12); }},
    };
}

// The damaged JPEGs: a decoder would fill what is missing with grey.
inline std::vector<Damage> damagedJpegs() {
    return {
        {"a JPEG cut in half",
         [](const std::string& sound) { return sound.substr(0, sound.size() / 2); }},
        {"a JPEG without its end marker",
         [](const std::string& sound) { return sound.substr(0, sound.size() - 2); }},
    };
}

}  // namespace e2e::pictures
