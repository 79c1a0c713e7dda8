/*
 * Reads sheet and font descriptors from JSON into SheetData and FontData, checking the values on
 * the way so that later code can index frames and glyphs without checks of its own. loadSheet()
 * and loadFont() pass a path through readJson() and then parseSheet() or parseFont(), which run
 * sheetOf() or fontOf() inside parse(). Those two and their helpers throw Malformed at the first
 * bad value; parse() turns it into a log line and an empty result, so it does not reach the
 * caller. The size of the decoded image is not known at that stage, so imageMismatch() is a
 * separate step for the caller.
 */
#include "assets/descriptor_loader.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/files.h"
#include "engine/json.h"
#include "engine/log.h"

namespace assets {

namespace {

using nlohmann::json;

// readJson() applies this to sheets and fonts alike; it is 4 MiB.
constexpr size_t kDescriptorLimit = 4 << 20;  // the largest font descriptor is well under this

// A descriptor that does not hold what it must; the message says what.
struct Malformed {
    // Logged right after the file's name and a colon, so it is a phrase that need not name the
    // file.
    std::string what;
};

void complain(const std::string& file, const std::string& what) {
    engine::log(engine::LogLevel::error, file, ": ", what);
}

// No picture, offset or advance of ours comes near this; it keeps every sum of them in range.
constexpr int64_t kLargestNumber = 1 << 20;

// A number written with a fraction, such as 12.0, counts as floating point in the JSON library and
// is refused. The bound of 1048576 lets callers add two or three results in an int without
// overflow.
int integer(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        throw Malformed{std::string("\"") + key + "\" is missing or not an integer"};
    const int64_t value = it->get<int64_t>();
    if (value < -kLargestNumber || value > kLargestNumber)
        throw Malformed{std::string("\"") + key + "\" is out of range"};
    return static_cast<int>(value);
}

// The fallback stands in only for an absent key; one that is present but wrong still throws.
int integerOr(const json& object, const char* key, int fallback) {
    return object.contains(key) ? integer(object, key) : fallback;
}

// Returns a reference into the object, not a copy. The loops below rely on this: they call items()
// on the result, and with a temporary in its place they would walk over a destroyed value.
const json& member(const json& object, const char* key, json::value_t type) {
    auto it = object.find(key);
    if (it == object.end() || it->type() != type)
        throw Malformed{std::string("\"") + key + "\" is missing or of the wrong type"};
    return *it;
}

// For positions, sizes and counts; 0 passes, so a caller that needs at least 1 checks that itself.
int nonNegative(const json& object, const char* key) {
    int v = integer(object, key);
    if (v < 0) throw Malformed{std::string("\"") + key + "\" is negative"};
    return v;
}

// Decimal text of a whole number, nothing else.
std::optional<long> number(std::string_view text) {
    // from_chars takes no leading space or plus sign, and the comparison with the end refuses
    // trailing characters: "65" gives 65, while " 65", "+65" and "65a" give nothing. A minus sign
    // is accepted, so callers test for negative values.
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return {};
    return value;
}

engine::SheetFrame frameOf(const json& f, int imageWidth, int imageHeight) {
    if (!f.is_object()) throw Malformed{"a frame is not an object"};
    engine::SheetFrame frame;
    frame.x = nonNegative(f, "x");
    frame.y = nonNegative(f, "y");
    frame.width = nonNegative(f, "width");
    frame.height = nonNegative(f, "height");
    // Touching the edge is allowed: in an image 512 wide, a frame at x 500 may be 12 wide but not
    // 13.
    if (frame.x + frame.width > imageWidth || frame.y + frame.height > imageHeight)
        throw Malformed{"a frame lies outside the image"};
    // Each contains() adds 1 when the key is there, so 4 means a trimmed frame, 0 an untrimmed
    // one, and anything between a damaged entry.
    const int sourceFields = f.contains("sourceX") + f.contains("sourceY") +
                             f.contains("sourceWidth") + f.contains("sourceHeight");
    if (sourceFields == 4) {
        frame.trimmed = true;
        frame.sourceX = nonNegative(f, "sourceX");
        frame.sourceY = nonNegative(f, "sourceY");
        frame.sourceWidth = nonNegative(f, "sourceWidth");
        frame.sourceHeight = nonNegative(f, "sourceHeight");
        // The stored picture must lie within the untrimmed area at its offset: 80 wide at sourceX
        // 15 fits a sourceWidth of 100, at sourceX 21 it does not.
        if (frame.sourceX + frame.width > frame.sourceWidth ||
            frame.sourceY + frame.height > frame.sourceHeight)
            throw Malformed{"a trimmed frame does not fit its untrimmed size"};
    } else if (sourceFields != 0) {
        throw Malformed{"a frame has only some of the source fields"};
    }
    return frame;
}

// The image lies beside its descriptor or below it: a path that could reach outside the
// resource folder (absolute, or through "..") is none of the game's pictures.
std::string imagePathOf(const json& root) {
    std::string image = member(root, "image", json::value_t::string).get<std::string>();
    const std::filesystem::path path(image);
    if (image.empty() || path.has_root_path() || path.has_root_name())
        throw Malformed{"the image path \"" + image + "\" leaves the resource folder"};
    // Whole path parts are compared, so a name like "a..b.png" passes, while "x/../y.png" is
    // refused even though it would end up inside.
    for (const auto& part : path) {
        if (part == "..")
            throw Malformed{"the image path \"" + image + "\" leaves the resource folder"};
    }
    return image;
}

// A descriptor has one of two forms, and "uniform" wins if both are present. Uniform frames get no
// names or sequences, so frameIndex stays empty and a lookup by name finds nothing.
SheetData sheetOf(const json& root) {
    SheetData data;
    data.image = imagePathOf(root);
    if (root.contains("uniform")) {
        // Equal frames in a column.
        const json& u = member(root, "uniform", json::value_t::object);
        const int w = nonNegative(u, "width"), h = nonNegative(u, "height");
        const int n = nonNegative(u, "numFrames");
        data.sheet.sheetContentWidth = nonNegative(u, "sheetContentWidth");
        data.sheet.sheetContentHeight = nonNegative(u, "sheetContentHeight");
        // Three frames 100 high need a content height of at least 300. Passing this test also
        // keeps i * h below the content height in the loop.
        if (n < 1 || w < 1 || h < 1 || w > data.sheet.sheetContentWidth ||
            static_cast<long>(n) * h > data.sheet.sheetContentHeight)
            throw Malformed{"the uniform frames do not fit the image"};
        for (int i = 0; i < n; ++i) {
            engine::SheetFrame frame;
            // x stays at its default, as the frames form a single column at the left edge.
            frame.y = i * h;
            frame.width = w;
            frame.height = h;
            data.sheet.frames.push_back(frame);
        }
        return data;
    }

    const json& sheet = member(root, "sheet", json::value_t::object);
    data.sheet.sheetContentWidth = nonNegative(sheet, "sheetContentWidth");
    data.sheet.sheetContentHeight = nonNegative(sheet, "sheetContentHeight");
    const json& frames = member(sheet, "frames", json::value_t::array);
    if (frames.empty()) throw Malformed{"the sheet has no frames"};
    for (const json& f : frames)
        data.sheet.frames.push_back(
            frameOf(f, data.sheet.sheetContentWidth, data.sheet.sheetContentHeight));
    const int count = static_cast<int>(data.sheet.frames.size());

    // Positions count from 1, hence the - 1 when the name is stored in the frame. If two names
    // point to one frame, both stay in frameIndex and the frame keeps the later one.
    for (const auto& [name, position] : member(root, "frameIndex", json::value_t::object).items()) {
        if (!position.is_number_integer() || position.get<int64_t>() < 1 ||
            position.get<int64_t>() > count)
            throw Malformed{"frame \"" + name + "\" points to no frame"};
        data.frameIndex.emplace(name, position.get<int>());
        data.sheet.frames[position.get<int>() - 1].name = name;
    }

    if (root.contains("sequences")) {
        for (const json& s : member(root, "sequences", json::value_t::array)) {
            if (!s.is_object()) throw Malformed{"a sequence is not an object"};
            SequenceInfo seq;
            seq.name = member(s, "name", json::value_t::string).get<std::string>();
            seq.start = integer(s, "start");
            seq.count = integer(s, "count");
            seq.timeMs = nonNegative(s, "time");
            seq.loopCount = integerOr(s, "loopCount", 0);
            // The last frame is start + count - 1, so start 4 with count 5 ends at frame 8 and
            // needs a sheet of at least 8. A time of 0 is allowed.
            if (seq.start < 1 || seq.count < 1 || seq.start + seq.count - 1 > count ||
                seq.loopCount < 0)
                throw Malformed{"sequence \"" + seq.name + "\" does not fit the frames"};
            data.sequences.push_back(std::move(seq));
        }
    }
    return data;
}

// The image size is not looked at here; whether the glyphs lie inside it is left to
// imageMismatch().
FontData fontOf(const json& root) {
    FontData data;
    const json& info = member(root, "info", json::value_t::object);
    data.info.lineHeight = nonNegative(info, "lineHeight");
    data.info.base = nonNegative(info, "base");
    if (info.contains("fontface"))
        data.info.fontface = member(info, "fontface", json::value_t::string).get<std::string>();

    for (const json& f : member(root, "frames", json::value_t::array)) {
        if (!f.is_object()) throw Malformed{"a glyph is not an object"};
        Glyph g;
        const int id = nonNegative(f, "id");
        g.id = static_cast<char32_t>(id);
        g.x = nonNegative(f, "x");
        g.y = nonNegative(f, "y");
        g.width = nonNegative(f, "width");
        g.height = nonNegative(f, "height");
        // Advance and offsets may be negative, as a glyph can reach left of the pen or above the
        // line, so these three are read with integer() and not nonNegative().
        g.xadvance = integer(f, "xadvance");
        g.xoffset = integer(f, "xoffset");
        g.yoffset = integer(f, "yoffset");
        data.glyphs.push_back(g);
    }
    const int count = static_cast<int>(data.glyphs.size());

    // Keys are decimal code points and values glyph positions from 1: "55" with 8 maps the digit 7
    // to the eighth glyph. The check against count is what lets users of the mapping index glyphs
    // with position - 1.
    for (const auto& [code, position] : member(root, "mapping", json::value_t::object).items()) {
        auto cp = number(code);
        if (!cp || *cp < 0 || !position.is_number_integer() || position.get<int64_t>() < 1 ||
            position.get<int64_t>() > count)
            throw Malformed{"mapping \"" + code + "\" is not a code point and a glyph"};
        data.mapping.emplace(static_cast<char32_t>(*cp), position.get<int>());
    }

    if (root.contains("kernings")) {
        // A key is two decimal code points with a comma between: "55,44" is a 7 followed by a
        // comma. Only the first comma splits, so in "55,44,1" the second part is "44,1", which
        // number() refuses.
        for (const auto& [pair, amount] : member(root, "kernings", json::value_t::object).items()) {
            const std::string_view text(pair);
            const auto comma = text.find(',');
            // Without a comma the second number is the empty text, which is none.
            auto first = number(text.substr(0, comma));
            auto second = number(comma == std::string::npos ? "" : text.substr(comma + 1));
            if (!first || !second || *first < 0 || *second < 0 || *first > 0x10FFFF ||
                *second > 0x10FFFF || !amount.is_number_integer() ||
                amount.get<int64_t>() < -kLargestNumber || amount.get<int64_t>() > kLargestNumber)
                throw Malformed{"kerning \"" + pair + "\" is not two code points and a number"};
            // The order of the arguments matters, since mismatch() looks pairs up with the left
            // code point first.
            data.kernings.emplace(
                kerningKey(static_cast<char32_t>(*first), static_cast<char32_t>(*second)),
                amount.get<int>());
        }
    }
    return data;
}

// Calls parseRoot and brings its failures to one form, a log line and an empty result. The JSON
// library's own exceptions are caught as well as Malformed; others, such as running out of memory,
// pass through.
template <class T, class Parse>
std::optional<T> parse(const json& root, const std::string& file, Parse parseRoot) {
    if (!root.is_object()) {
        complain(file, "not a JSON object");
        return {};
    }
    try {
        return parseRoot(root);
    } catch (const Malformed& m) {
        complain(file, m.what);
    } catch (const json::exception& e) {
        complain(file, e.what());
    }
    return {};
}

}  // namespace

// Empty when the file cannot be read, is over the limit or is not valid JSON, with the reason
// logged in each case. The root may still be something other than an object; parse() tests for
// that.
std::optional<json> readJson(const std::filesystem::path& path) {
    std::string why;
    auto text = engine::Files::read(path, kDescriptorLimit, &why);
    if (!text) {
        complain(path.string(), "cannot be read (" + why + ")");
        return {};
    }
    engine::JsonError error{};
    auto root = engine::parseJson(*text, &error);
    if (!root) complain(path.string(), std::string(engine::describe(error)));
    return root;
}

std::optional<SheetData> parseSheet(const json& root, const std::string& file) {
    return parse<SheetData>(root, file, sheetOf);
}

std::optional<FontData> parseFont(const json& root, const std::string& file) {
    return parse<FontData>(root, file, fontOf);
}

// Compares for equality, so a larger image is refused too. The result is returned and not logged,
// which leaves the report to the caller.
std::optional<std::string> imageMismatch(const SheetData& data, int width, int height) {
    const SheetInfo& sheet = data.sheet;
    // The frames were checked against the declared size when the descriptor was read.
    if (width == sheet.sheetContentWidth && height == sheet.sheetContentHeight) return {};
    return "the image " + data.image + " is " + std::to_string(width) + " x " +
           std::to_string(height) + ", not " + std::to_string(sheet.sheetContentWidth) + " x " +
           std::to_string(sheet.sheetContentHeight);
}

// Each glyph is measured against the real image, so a larger image than needed passes. The number
// in the message counts from 1, like the positions in "mapping".
std::optional<std::string> imageMismatch(const FontData& data, int width, int height) {
    for (size_t i = 0; i < data.glyphs.size(); ++i) {
        const Glyph& g = data.glyphs[i];
        if (g.x + g.width > width || g.y + g.height > height)
            return "glyph " + std::to_string(i + 1) + " lies outside the " + std::to_string(width) +
                   " x " + std::to_string(height) + " image";
    }
    return {};
}

// Checks the descriptor by itself only; comparing it with the catalogue and with its image takes
// mismatch() and imageMismatch(). An empty result has already been logged.
std::optional<SheetData> loadSheet(const std::filesystem::path& path) {
    auto root = readJson(path);
    if (!root) return {};
    return parseSheet(*root, path.string());
}

std::optional<FontData> loadFont(const std::filesystem::path& path) {
    auto root = readJson(path);
    if (!root) return {};
    return parseFont(*root, path.string());
}

}  // namespace assets
