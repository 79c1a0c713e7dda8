/*
 * Turns a font name into a metrics file and a picture and joins the two into one read-only object.
 * load() works out both paths, hands them to loadFiles(), and then holds the result against the
 * catalogue. loadFiles() parses the descriptor first, decodes the picture with the glyph boxes as
 * its frames, and fills the lookup tables last. Those tables let the inline lookups in the header
 * bypass the hash maps for codes below 128.
 */
#include "assets/font_descriptor.h"

#include <cstdio>

#include "assets/catalogue.h"
#include "engine/display.h"
#include "engine/log.h"

namespace assets {

namespace {

std::filesystem::path fontPath(std::string_view name, const char* extension) {
    std::string path(name);
    for (char& c : path)
        if (c == '.') c = '/';
    // Joined after the loop, so the dot of the extension is not turned into a slash.
    return path + extension;
}

}  // namespace

std::filesystem::path FontDescriptor::descriptorPath(std::string_view name) {
    return fontPath(name, ".json");
}

std::filesystem::path FontDescriptor::imagePath(std::string_view name) {
    return fontPath(name, ".png");
}

std::shared_ptr<const FontDescriptor> FontDescriptor::load(const std::filesystem::path& resourceDir,
                                                           std::string_view name) {
    const std::filesystem::path descriptor = resourceDir / descriptorPath(name);
    auto font = loadFiles(descriptor, resourceDir / imagePath(name), std::string(name));
    if (!font) return nullptr;
    // A name the catalogue does not hold is accepted as loaded.
    if (const FontSpec* spec = findFont(name)) {
        if (auto problem = mismatch(*spec, font->data_)) {
            engine::log(engine::LogLevel::error, descriptor.string(), ": ", *problem);
            return nullptr;
        }
    }
    return font;
}

std::shared_ptr<const FontDescriptor> FontDescriptor::loadFiles(
    const std::filesystem::path& descriptor, const std::filesystem::path& image, std::string name) {
    auto data = loadFont(descriptor);
    if (!data) return nullptr;
    // The glyph list doubles as the image sheet's frame list; glyphs are never trimmed.
    std::vector<engine::SheetFrame> frames;
    frames.reserve(data->glyphs.size());
    for (const Glyph& g : data->glyphs) {
        engine::SheetFrame f;
        f.x = g.x, f.y = g.y, f.width = g.width, f.height = g.height;
        frames.push_back(f);
    }
    // The sheet is labelled from the font name, not from the image path, so name must not be moved
    // away before this call.
    auto sheet = engine::ImageSheet::load(image.string(), imagePath(name).generic_string(),
                                          std::move(frames));
    if (!sheet) return nullptr;
    if (auto problem = imageMismatch(*data, sheet->imageWidth(), sheet->imageHeight())) {
        engine::log(engine::LogLevel::error, descriptor.string(), ": ", *problem);
        return nullptr;
    }
    // The constructor is private, which rules out std::make_shared here.
    std::shared_ptr<FontDescriptor> font(new FontDescriptor);
    font->name_ = std::move(name);
    font->data_ = std::move(*data);
    font->sheet_ = std::move(sheet);
    // Comes after data_ is filled, because the tables are built from its maps.
    font->index();
    return font;
}

// Copies the low codes into the arrays: if code 65 maps to position 3, asciiFrame_[65] becomes 3.
// Higher codes stay in the maps only.
void FontDescriptor::index() {
    for (const auto& [code, frame] : data_.mapping)
        if (code < kTableSize) asciiFrame_[code] = frame;
    for (const auto& [key, amount] : data_.kernings) {
        // The upper 32 bits of a key hold the first character, so the key of the pair 65, 86 gives
        // 65 back.
        const auto first = static_cast<char32_t>(key >> 32);
        if (first < kTableSize) asciiKerns_[first] = true;
    }
}

const Glyph* FontDescriptor::mappedGlyph(char32_t code, int* frame) const {
    auto it = data_.mapping.find(code);
    if (it == data_.mapping.end()) return nullptr;
    if (frame) *frame = it->second;
    // Positions count from 1, so position 1 is glyphs[0].
    return &data_.glyphs[it->second - 1];
}

int FontDescriptor::pairKerning(char32_t first, char32_t second) const {
    if (data_.kernings.empty()) return 0;
    auto it = data_.kernings.find(kerningKey(first, second));
    return it == data_.kernings.end() ? 0 : it->second;
}

}  // namespace assets
