// The one reader of the JSON descriptors beside the game's images: sheets (packed or uniform) and
// bitmap fonts. A file that is missing or malformed gives nothing, after one line on stderr naming
// it; nothing here throws.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/display.h"

namespace assets {

// The packing data of a sheet: its frames in sequence order (positions count from 1) and the size
// of the packed image.
struct SheetInfo {
    std::vector<engine::SheetFrame> frames;
    int sheetContentWidth = 0, sheetContentHeight = 0;
};

struct SequenceInfo {
    std::string name;
    int start = 1, count = 1;
    int timeMs = 0;
    int loopCount = 0;  // 0 = without end

    bool operator==(const SequenceInfo&) const = default;
};

struct SheetData {
    std::string image;  // the image file, relative to the descriptor's folder and below it
    SheetInfo sheet;
    std::map<std::string, int, std::less<>> frameIndex;
    std::vector<SequenceInfo> sequences;
};

struct FontInfo {
    int lineHeight = 0, base = 0;
    std::string fontface;
};

struct Glyph {
    char32_t id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int xadvance = 0, xoffset = 0, yoffset = 0;
};

struct FontData {
    FontInfo info;
    std::vector<Glyph> glyphs;                   // positions count from 1
    std::unordered_map<char32_t, int> mapping;   // code point -> glyph position
    std::unordered_map<uint64_t, int> kernings;  // kerningKey(first, second) -> adjustment
};

constexpr uint64_t kerningKey(char32_t first, char32_t second) {
    return (static_cast<uint64_t>(first) << 32) | second;
}

// Reads a JSON file; nothing when it is missing, too large or not JSON.
std::optional<nlohmann::json> readJson(const std::filesystem::path& path);

// `file` names the descriptor in messages.
std::optional<SheetData> parseSheet(const nlohmann::json& json, const std::string& file);
std::optional<FontData> parseFont(const nlohmann::json& json, const std::string& file);

// What does not match between a descriptor and the decoded image it describes: a sheet's image of
// another size than declared, a glyph box outside the font's image. Nothing when they match.
std::optional<std::string> imageMismatch(const SheetData& data, int width, int height);
std::optional<std::string> imageMismatch(const FontData& data, int width, int height);

std::optional<SheetData> loadSheet(const std::filesystem::path& path);
std::optional<FontData> loadFont(const std::filesystem::path& path);

}  // namespace assets
