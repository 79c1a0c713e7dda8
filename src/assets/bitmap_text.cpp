/*
 * Lays out UTF-8 text with a bitmap font and draws one quad for each visible glyph. Changing the
 * text or alignment runs layout(), which decodes code points, places glyphs line by line and then
 * shifts them so that the bounds start at (0, 0). draw() reuses those stored places and adds the
 * anchor, transform and tint, so moving or fading the text needs no new layout.
 */
#include "assets/bitmap_text.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "assets/font_descriptor.h"
#include "engine/renderer.h"

namespace assets {

// Reads one character at `at` and moves past it; `at` must be inside the text. The lead byte gives
// the number of following bytes, each adding six bits: C3 A9 gives 3, then 3 * 64 + 41 = 233,
// which is é. Bad input gives U+FFFD and moves one byte, so C3 41 reads as U+FFFD and then A, and
// a loop over the text always ends.
char32_t nextCodePoint(std::string_view text, size_t& at) {
    constexpr char32_t kReplacement = 0xFFFD;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    int extra = 0;
    char32_t code = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, code = lead & 0x07;
    } else {
        ++at;
        return kReplacement;
    }
    // at + extra is the index of the last byte needed, so it must be below the size.
    if (at + extra >= text.size()) {  // cut short
        ++at;
        return kReplacement;
    }
    for (int i = 1; i <= extra; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return kReplacement;
        }
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not characters.
    constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += extra + 1;
    return code;
}

BitmapText::BitmapText(engine::Stage& stage, std::shared_ptr<const FontDescriptor> font,
                       std::string_view text)
    : DisplayObject(stage), font_(std::move(font)), text_(text) {
    layout();
}

void BitmapText::setText(std::string_view text) {
    if (text == text_) return;  // laid out already
    text_.assign(text);  // keeps its capacity: a score changing every frame allocates nothing
    layout();
}

void BitmapText::reserve(size_t longestText) {
    text_.reserve(longestText);
    glyphs_.reserve(longestText);  // a glyph takes at least one byte
}

void BitmapText::setAlign(engine::TextAlign align) {
    // Alignment is baked into the glyph positions, so they are worked out afresh.
    align_ = align;
    layout();
}

void BitmapText::layout() {
    glyphs_.clear();
    lines_.clear();
    // The line being laid out is kept apart and stored when it ends.
    Line line;
    float pen = 0, top = 0, bottom = 0;
    bool anyPicture = false;
    char32_t last = 0;  // the glyph laid out before this one on the line; 0 = none
    for (size_t at = 0; at < text_.size();) {
        char32_t code = static_cast<unsigned char>(text_[at]);
        // ASCII skips the decoder's call; other bytes go through it.
        if (code < 0x80)
            ++at;
        else
            code = nextCodePoint(text_, at);
        if (code == U'\n') {
            lines_.push_back(line);
            // The next line starts at the glyph about to be added, and its extent restarts at 0.
            line = Line{glyphs_.size(), 0, 0};
            pen = 0;
            top += static_cast<float>(font_->lineHeight());
            last = 0;
            continue;
        }
        int frame = 0;
        const Glyph* g = font_->glyph(code, &frame);
        if (!g) continue;  // not in the font: no picture, no room
        // Kerning moves the pen before the glyph is placed: after an advance of 10, a kerning of
        // -2 puts the next one at 8. A character missing from the font leaves `last` alone, so its
        // neighbours kern with each other.
        if (last) pen += static_cast<float>(font_->kerning(last, code));
        // A glyph without a picture, such as a space, still advances the pen but gets no quad.
        if (g->width > 0 && g->height > 0) {
            const PlacedGlyph placed{frame, pen + static_cast<float>(g->xoffset),
                                     top + static_cast<float>(g->yoffset),
                                     static_cast<float>(g->width), static_cast<float>(g->height)};
            line.left = std::min(line.left, placed.x);
            line.right = std::max(line.right, placed.x + placed.width);
            bottom = std::max(bottom, placed.y + placed.height);
            anyPicture = true;
            glyphs_.push_back(placed);
        }
        pen += static_cast<float>(g->xadvance);
        line.right = std::max(line.right, pen);
        last = code;
    }
    // The last line has no newline to end it; an empty text thus has one empty line.
    lines_.push_back(line);

    float left = 0, right = 0;
    for (const Line& line : lines_) {
        left = std::min(left, line.left);
        right = std::max(right, line.right);
    }
    width_ = right - left;
    height_ = anyPicture ? bottom : 0;

    // Lines narrower than the text move within its bounds as aligned; then (0, 0) becomes the
    // bounds' top-left corner.
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        // In bounds from -2 to 100, a centred line from 0 to 40 moves by 2 + (98 - 40) / 2 = 31.
        // It then spans 31 to 71, around the middle of the 102 wide text.
        float shift = -left;
        if (align_ == engine::TextAlign::center)
            shift += ((left + right) - (line.left + line.right)) / 2;
        else if (align_ == engine::TextAlign::right)
            shift += right - line.right;
        // A line's glyphs end where the next line's begin; an empty line has none to move.
        const size_t end = i + 1 < lines_.size() ? lines_[i + 1].firstGlyph : glyphs_.size();
        for (size_t g = line.firstGlyph; g < end; ++g) glyphs_[g].x += shift;
    }
}

void BitmapText::draw(engine::RenderList& out, const engine::Affine& toContent, float alpha) const {
    engine::ImageSheet* sheet = font_->sheet().get();
    if (!sheet || glyphs_.empty()) return;
    const engine::Color t = tint();
    const engine::Color color{t.r, t.g, t.b, t.a * alpha};
    // The anchor is a share of the size: 0.5 on a width of 102 starts the text at -51.
    const float ox = -anchorX() * width_, oy = -anchorY() * height_;
    for (const PlacedGlyph& g : glyphs_) {
        const engine::SheetFrame& f = sheet->frame(g.frame);
        const float x = ox + g.x, y = oy + g.y;
        // All four corners are transformed, so rotated or skewed text stays right.
        const engine::Vec2 corners[4] = {toContent.apply({x, y}), toContent.apply({x + g.width, y}),
                                         toContent.apply({x + g.width, y + g.height}),
                                         toContent.apply({x, y + g.height})};
        out.quad(*sheet, SDL_Rect{f.x, f.y, f.width, f.height}, corners, color);
    }
}

void BitmapText::describe(nlohmann::json& out) const {
    out["text"] = text_;
    out["font"] = font_->name();
}

}  // namespace assets
