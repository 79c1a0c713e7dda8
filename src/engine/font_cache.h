// The system fonts for Text objects: DejaVu Sans, opened once per size and weight.
#pragma once

#include <string>
#include <vector>

struct _TTF_Font;
typedef struct _TTF_Font TTF_Font;

namespace engine {

class FontCache {
  public:
    static constexpr const char* kBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    static constexpr const char* kRegularPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    FontCache() = default;
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // The font at a point size (rounded, at least 1); nullptr after one line on stderr when the
    // font file cannot be opened.
    TTF_Font* font(float size, bool bold);
    // The name dumps give the font.
    static const char* name(bool bold) { return bold ? "DejaVuSans-Bold" : "DejaVuSans"; }

  private:
    struct Entry {
        int size;
        bool bold;
        TTF_Font* font;
    };
    bool init();
    std::vector<Entry> fonts_;
    bool initialised_ = false;
    bool failed_ = false;
};

}  // namespace engine
