// A bitmap font: glyph metrics, the code-point mapping, kerning pairs and the glyph image.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "assets/descriptor_loader.h"

namespace engine {
class ImageSheet;
}

namespace assets {

class FontDescriptor {
  public:
    // "fonts.vanillaNumber" reads fonts/vanillaNumber.json and fonts/vanillaNumber.png under the
    // resource folder. A font of the catalogue must match it. nullptr, after a line on stderr,
    // when a file is missing or wrong.
    static std::shared_ptr<const FontDescriptor> load(const std::filesystem::path& resourceDir,
                                                      std::string_view name);
    // The descriptor and image at the given paths (fixtures); no catalogue check.
    static std::shared_ptr<const FontDescriptor> loadFiles(const std::filesystem::path& descriptor,
                                                           const std::filesystem::path& image,
                                                           std::string name);
    // The files a font name stands for: every "." a folder, then ".json" or ".png".
    static std::filesystem::path descriptorPath(std::string_view name);
    static std::filesystem::path imagePath(std::string_view name);

    const std::string& name() const { return name_; }
    const FontInfo& info() const { return data_.info; }
    int lineHeight() const { return data_.info.lineHeight; }
    int base() const { return data_.info.base; }

    // The glyph of a code point and its frame in the image sheet (1-based); nullptr when unmapped.
    const Glyph* glyph(char32_t code, int* frame = nullptr) const {
        if (code >= kTableSize) return mappedGlyph(code, frame);
        const int at = asciiFrame_[code];
        if (at == 0) return nullptr;
        if (frame) *frame = at;
        return &data_.glyphs[at - 1];
    }
    int kerning(char32_t first, char32_t second) const {  // 0 without a pair
        if (first < kTableSize && !asciiKerns_[first]) return 0;
        return pairKerning(first, second);
    }
    size_t glyphCount() const { return data_.glyphs.size(); }
    const std::shared_ptr<engine::ImageSheet>& sheet() const { return sheet_; }

  private:
    // Scores are laid out every frame: ASCII glyphs are found without hashing, and only ASCII
    // characters that start a kerning pair look one up.
    static constexpr char32_t kTableSize = 128;
    FontDescriptor() = default;
    void index();
    const Glyph* mappedGlyph(char32_t code, int* frame) const;
    int pairKerning(char32_t first, char32_t second) const;
    std::string name_;
    FontData data_;
    std::shared_ptr<engine::ImageSheet> sheet_;
    std::array<int, kTableSize> asciiFrame_{};  // 0 = unmapped
    std::array<bool, kTableSize> asciiKerns_{};
};

}  // namespace assets
