// Text drawn with a bitmap font, laid out by BMFont rules: UTF-8, line feeds a line height apart,
// kerning after the last glyph, unmapped characters skipped. Its bounds run from the top of the
// first line to the bottom of the lowest glyph, and from the pen's start to its furthest reach;
// the anchor places those bounds (centre by default).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/display.h"

namespace assets {

class FontDescriptor;

class BitmapText : public engine::DisplayObject {
  public:
    BitmapText(engine::Stage& stage, std::shared_ptr<const FontDescriptor> font,
               std::string_view text);
    const char* typeName() const override { return "bitmaptext"; }

    const std::string& text() const { return text_; }
    // Lays the glyphs out anew at once; scale, position and anchor stay.
    void setText(std::string_view text);
    // Moves lines shorter than the longest within the bounds.
    void setAlign(engine::TextAlign align);
    engine::TextAlign align() const { return align_; }
    const FontDescriptor& font() const { return *font_; }

    // The size is the text's; it cannot be set.
    float width() const override { return width_; }
    float height() const override { return height_; }
    void setWidth(float) override {}
    void setHeight(float) override {}

    // A drawn glyph: its frame in the font's sheet and its picture's place, with (0, 0) the
    // top-left corner of the bounds.
    struct PlacedGlyph {
        int frame = 0;
        float x = 0, y = 0, width = 0, height = 0;
    };
    const std::vector<PlacedGlyph>& glyphs() const { return glyphs_; }

    void draw(engine::RenderList& out, const engine::Affine& toContent, float alpha) const override;
    void describe(nlohmann::json& out) const override;

  private:
    void layout();
    std::shared_ptr<const FontDescriptor> font_;
    std::string text_;
    engine::TextAlign align_ = engine::TextAlign::left;
    std::vector<PlacedGlyph> glyphs_;
    struct Line {
        size_t firstGlyph = 0;
        float left = 0, right = 0;
    };
    std::vector<Line> lines_;
    float width_ = 0, height_ = 0;
};

// The code points of UTF-8 text; a malformed sequence gives U+FFFD and moves on by one byte.
char32_t nextCodePoint(std::string_view text, size_t& at);

}  // namespace assets
