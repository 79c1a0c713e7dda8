/*
 * Renders a string to an image once and draws that image as a single quad. Construction and a
 * changed text go through relayout, which also sets the object's size; colour, tint and alpha are
 * applied at each draw.
 */
#include <SDL_ttf.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/display.h"
#include "engine/drawing.h"
#include "engine/font_cache.h"
#include "engine/renderer.h"
#include "engine/stage.h"

namespace engine {

namespace {

int ttfAlign(TextAlign align) {
    switch (align) {
        case TextAlign::center:
            return TTF_WRAPPED_ALIGN_CENTER;
        case TextAlign::right:
            return TTF_WRAPPED_ALIGN_RIGHT;
        case TextAlign::left:
            break;
    }
    return TTF_WRAPPED_ALIGN_LEFT;
}

}  // namespace

Text::Text(Stage& stage, TextOptions options) : DisplayObject(stage), options_(std::move(options)) {
    relayout();
}

Text::~Text() = default;

void Text::setText(std::string text) {
    // Setting the same text again, even every frame, renders nothing.
    if (text == options_.text) return;
    options_.text = std::move(text);
    relayout();
}

// The glyphs are rendered white and coloured by the vertex colour, so a new colour costs nothing.
void Text::setColor(Color c) {
    options_.color = c;
}

void Text::relayout() {
    // Dropped first, so each early return below leaves nothing for draw to show.
    rendered_.reset();
    TTF_Font* font = stage().fonts().font(options_.fontSize, options_.bold);
    if (!font) {
        setWidth(0);
        setHeight(0);
        return;
    }
    // Empty text keeps the font's height, with no width.
    if (options_.text.empty()) {
        setWidth(0);
        setHeight(static_cast<float>(TTF_FontHeight(font)));
        return;
    }
    // SDL_ttf stores the alignment in the font, so it is set before each render.
    TTF_SetFontWrappedAlign(font, ttfAlign(options_.align));
    // A negative width becomes 0, which breaks lines only at newlines; 120.7 becomes 120.
    auto wrap = static_cast<Uint32>(std::max(0.0f, options_.wrapWidth));
    SDL_Surface* surface = TTF_RenderUTF8_Blended_Wrapped(font, options_.text.c_str(),
                                                          SDL_Color{255, 255, 255, 255}, wrap);
    if (!surface) {
        setWidth(0);
        setHeight(0);
        return;
    }
    rendered_ = ImageSheet::fromSurface(surface, "text", {});
    setWidth(static_cast<float>(surface->w));
    setHeight(static_cast<float>(surface->h));
}

void Text::draw(RenderList& out, const Affine& toContent, float alpha) const {
    if (!rendered_) return;
    Vec2 o = anchorOffset();
    Vec2 quad[4];
    corners(toContent, o.x, o.y, width(), height(), quad);
    out.quad(*rendered_, SDL_Rect{0, 0, rendered_->imageWidth(), rendered_->imageHeight()}, quad,
             modulate(options_.color, tint(), alpha));
}

void Text::describe(nlohmann::json& out) const {
    out["text"] = options_.text;
    out["font"] = FontCache::name(options_.bold);
}

}  // namespace engine
