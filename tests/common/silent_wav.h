// A mono 16-bit PCM WAV of silence, for the tests that load or play sounds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace test_util {

inline void writeSilentWav(const std::filesystem::path& path, int rate, int milliseconds) {
    const auto samples = static_cast<uint32_t>(rate) * static_cast<uint32_t>(milliseconds) / 1000;
    const uint32_t bytes = samples * 2;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate) * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out << std::string(bytes, '\0');
}

}  // namespace test_util
