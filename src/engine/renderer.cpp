/*
 * Draws a stage through SDL into a window or, headless, into a surface in memory, and saves the
 * picture as a PNG. A frame resets the render list with the transform from content to output
 * pixels, lets the root and overlay layers add their quads, and flushes what is left. The list
 * gathers quads into one batch and sends it whenever the texture or clip changes, which keeps the
 * painting order. It also remembers which sheets made textures for its renderer, because these
 * must be released before that renderer is destroyed.
 */
#include "engine/renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "engine/display.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/stage.h"

namespace engine {

namespace {

// Clamps before scaling, so a value outside 0 to 1 cannot wrap around; 0.5 gives 127.5, which
// rounds to 128.
Uint8 byte(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

SDL_Color sdlColor(Color color) {
    return {byte(color.r), byte(color.g), byte(color.b), byte(color.a)};
}

// The PNG file of a surface, made in memory.
std::optional<std::string> encodePng(SDL_Surface* surface) {
    // Room for the pixels stored without compression (a filter byte a row), the block and chunk
    // headers of that, and the file's own headers: a PNG never grows beyond it.
    const size_t raw = static_cast<size_t>(surface->h) * (static_cast<size_t>(surface->w) * 4 + 1);
    // For 1920 by 1080 the raw size is 1080 rows of 7,681 bytes, or 8,295,480; with a 64th of that
    // and 4,096 more the buffer holds 8,429,192 bytes.
    std::string png(raw + raw / 64 + 4096, '\0');
    SDL_RWops* out = SDL_RWFromMem(png.data(), static_cast<int>(png.size()));
    if (!out) return std::nullopt;
    // The last argument leaves the stream open, since its position after the write is the length
    // of the file and must be read before closing.
    const bool ok = IMG_SavePNG_RW(surface, out, 0) == 0;
    const Sint64 size = SDL_RWtell(out);
    SDL_RWclose(out);
    if (!ok || size <= 0) return std::nullopt;
    png.resize(static_cast<size_t>(size));
    return png;
}

}  // namespace

// ---- RenderList ----

RenderList::RenderList(SDL_Renderer* renderer) : renderer_(renderer) {
    // Room for 1,024 quads, at four vertices and six indices each, before either vector has to
    // grow.
    vertices_.reserve(4096);
    indices_.reserve(6144);
    clips_.reserve(8);
}

// Starts a frame: geometry still queued is dropped, not drawn, and clips left from the last frame
// are undone. The list of sheets is kept, as their textures live on from frame to frame.
void RenderList::reset(const Affine& contentToWindow) {
    toWindow_ = contentToWindow;
    texture_ = nullptr;
    vertices_.clear();
    indices_.clear();
    drawCalls_ = 0;
    clips_.clear();
    SDL_RenderSetClipRect(renderer_, nullptr);
}

// Narrows drawing to the box around the four corners, cut to the clip already in force; a rotated
// area is thus clipped to its upright bounding box. Gives false when nothing would show, but the
// empty rectangle is still pushed, so popClip() must follow either way.
bool RenderList::pushClip(const Vec2 corners[4]) {
    // Quads queued so far belong to the outer clip and must be drawn before it changes.
    flush();
    Bounds window;
    for (int i = 0; i < 4; ++i) window.add(toWindow_.apply(corners[i]));
    SDL_Rect r{static_cast<int>(std::lround(window.xMin)),
               static_cast<int>(std::lround(window.yMin)), 0, 0};
    // Both edges are rounded and then subtracted, so neighbouring clips share a border: from 10.4
    // to 20.6 gives x 10 and width 11, where rounding the width alone would give 10.
    r.w = std::max(0, static_cast<int>(std::lround(window.xMax)) - r.x);
    r.h = std::max(0, static_cast<int>(std::lround(window.yMax)) - r.y);
    if (!clips_.empty()) {
        SDL_Rect inner{0, 0, 0, 0};
        if (!SDL_IntersectRect(&r, &clips_.back(), &inner)) inner = {r.x, r.y, 0, 0};
        r = inner;
    }
    clips_.push_back(r);
    if (r.w <= 0 || r.h <= 0) return false;
    SDL_RenderSetClipRect(renderer_, &r);
    return true;
}

// Draws what was queued under the inner clip first, then brings back the enclosing one, or none at
// the outermost level.
void RenderList::popClip() {
    flush();
    if (!clips_.empty()) clips_.pop_back();
    SDL_RenderSetClipRect(renderer_, clips_.empty() ? nullptr : &clips_.back());
}

Vec2 RenderList::inWindow(Vec2 corner) const {
    // An edge meant to fall on a pixel's border may come out of the float transform a hair short
    // of it (1919.9999 for the right edge of a 1920 wide screen); a renderer that truncates would
    // leave that column undrawn.
    constexpr float kHair = 1e-3f;
    Vec2 p = toWindow_.apply(corner);
    for (float* c : {&p.x, &p.y})
        if (const float whole = std::round(*c); std::abs(*c - whole) < kHair) *c = whole;
    return p;
}

void RenderList::push(Vec2 corner, SDL_Color color, float u, float v) {
    Vec2 p = inWindow(corner);
    vertices_.push_back(SDL_Vertex{SDL_FPoint{p.x, p.y}, color, SDL_FPoint{u, v}});
}

void RenderList::quad(ImageSheet& sheet, const SDL_Rect& source, const Vec2 corners[4],
                      Color color) {
    if (color.a <= 0) return;
    // Asked before texture(), which may make the texture and so hide that it is new.
    bool fresh = !sheet.hasTextureFor(renderer_);
    SDL_Texture* texture = sheet.texture(renderer_);
    if (!texture) return;
    if (fresh) {
        // Only when a texture is made, never in a steady frame.
        if (sheets_.size() == sheets_.capacity())
            std::erase_if(sheets_, [](const auto& w) { return w.expired(); });
        // The holder of the pixels outlives every sheet sharing them.
        sheets_.push_back(sheet.holder().weak_from_this());
    }
    // One draw call can use only one texture, so a change sends the batch first. The base index
    // below must be read after this, because a flush empties the vertices.
    if (texture != texture_ && !vertices_.empty()) flush();
    texture_ = texture;
    float iw = static_cast<float>(sheet.imageWidth()), ih = static_cast<float>(sheet.imageHeight());
    // Texture coordinates are fractions of the whole image: a source at x 64 in an image 256 wide
    // starts at u 0.25.
    float u0 = source.x / iw, v0 = source.y / ih;
    float u1 = (source.x + source.w) / iw, v1 = (source.y + source.h) / ih;
    const SDL_Color c = sdlColor(color);
    Vec2 at[4];
    for (int i = 0; i < 4; ++i) at[i] = inWindow(corners[i]);
    snapToPixels(at, source);
    int base = static_cast<int>(vertices_.size());
    vertices_.push_back(SDL_Vertex{SDL_FPoint{at[0].x, at[0].y}, c, SDL_FPoint{u0, v0}});
    vertices_.push_back(SDL_Vertex{SDL_FPoint{at[1].x, at[1].y}, c, SDL_FPoint{u1, v0}});
    vertices_.push_back(SDL_Vertex{SDL_FPoint{at[2].x, at[2].y}, c, SDL_FPoint{u1, v1}});
    vertices_.push_back(SDL_Vertex{SDL_FPoint{at[3].x, at[3].y}, c, SDL_FPoint{u0, v1}});
    // Corners run round the quad from the source's top left, and two triangles share the diagonal
    // from 0 to 2. For the second quad of a batch the base is 4, giving 4, 5, 6 and 4, 6, 7.
    for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
}

void RenderList::snapToPixels(Vec2 at[4], const SDL_Rect& source) {
    // A picture shown unrotated at its own size, one texel a pixel, lands on whole pixels: at a
    // half-pixel place each renderer would round its rows and columns its own way, doubling some
    // and dropping others.
    constexpr float kSlack = 1e-3f;
    auto same = [](float a, float b) { return std::abs(a - b) < kSlack; };
    // The signed differences must equal the source size, so a mirrored, turned or scaled picture
    // is left where it is.
    if (!same(at[0].y, at[1].y) || !same(at[1].x, at[2].x) || !same(at[2].y, at[3].y) ||
        !same(at[3].x, at[0].x) || !same(at[1].x - at[0].x, float(source.w)) ||
        !same(at[3].y - at[0].y, float(source.h))) {
        return;
    }
    // One offset moves all four corners, which keeps the size exact: a top left at (10.4, 20.5)
    // shifts by -0.4 and 0.5 to (10, 21).
    const float dx = std::round(at[0].x) - at[0].x, dy = std::round(at[0].y) - at[0].y;
    for (int i = 0; i < 4; ++i) at[i] = {at[i].x + dx, at[i].y + dy};
}

// Plain quads carry no texture, so consecutive ones share a batch, while one that follows a
// picture starts a new batch.
void RenderList::solid(const Vec2 corners[4], Color color) {
    if (color.a <= 0) return;
    if (texture_ != nullptr && !vertices_.empty()) flush();
    texture_ = nullptr;
    const SDL_Color c = sdlColor(color);
    int base = static_cast<int>(vertices_.size());
    for (int i = 0; i < 4; ++i) push(corners[i], c, 0, 0);
    for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
}

void RenderList::flush() {
    if (vertices_.empty()) return;
    SDL_RenderGeometry(renderer_, texture_, vertices_.data(), static_cast<int>(vertices_.size()),
                       indices_.data(), static_cast<int>(indices_.size()));
    ++drawCalls_;
    vertices_.clear();
    indices_.clear();
}

// Sheets already gone are skipped, and so is a sheet whose texture is not for this renderer. Must
// run while the renderer still exists.
void RenderList::releaseTextures() {
    for (const auto& weak : sheets_)
        if (auto sheet = weak.lock(); sheet && sheet->hasTextureFor(renderer_))
            sheet->releaseTexture();
    sheets_.clear();
}

// ---- Renderer ----

std::unique_ptr<Renderer> Renderer::createWindowed(int width, int height, const char* title,
                                                   std::optional<ScreenPoint> position,
                                                   bool fullscreen) {
    std::unique_ptr<Renderer> r(new Renderer);
    const int x = position ? position->x : int(SDL_WINDOWPOS_CENTERED);
    const int y = position ? position->y : int(SDL_WINDOWPOS_CENTERED);
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    r->window_ = SDL_CreateWindow(title, x, y, width, height, flags);
    if (!r->window_) {
        log(LogLevel::error, "cannot open a window: ", SDL_GetError());
        // Returning early drops the half-made Renderer, whose destructor frees whatever was
        // created up to then.
        return nullptr;
    }
    r->renderer_ =
        SDL_CreateRenderer(r->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // Falls back to software drawing where no accelerated renderer with vsync can be made.
    if (!r->renderer_) r->renderer_ = SDL_CreateRenderer(r->window_, -1, SDL_RENDERER_SOFTWARE);
    if (!r->renderer_) {
        log(LogLevel::error, "cannot make a renderer: ", SDL_GetError());
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(r->renderer_, SDL_BLENDMODE_BLEND);
    r->list_ = std::make_unique<RenderList>(r->renderer_);
    return r;
}

std::unique_ptr<Renderer> Renderer::createHeadless(int width, int height) {
    std::unique_ptr<Renderer> r(new Renderer);
    if (!r->makeHeadless(width, height)) return nullptr;
    return r;
}

// Makes the new surface and renderer before letting go of the old ones, so a failure leaves a
// working renderer as it was. Also used for resizing, after which sheets need new textures.
bool Renderer::makeHeadless(int width, int height) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        log(LogLevel::error, "cannot make a ", width, "x", height, " surface: ", SDL_GetError());
        return false;
    }
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        log(LogLevel::error, "cannot make a software renderer: ", SDL_GetError());
        SDL_FreeSurface(surface);
        return false;
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    // The textures belong to the renderer they were made for: the old one's go with it.
    if (list_) list_->releaseTextures();
    // The software renderer draws into the surface, so it goes first and the surface after it.
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    surface_ = surface;
    renderer_ = renderer;
    list_ = std::make_unique<RenderList>(renderer_);
    return true;
}

// Refuses a windowed renderer; asking for the current size succeeds without rebuilding anything.
bool Renderer::resizeHeadless(int width, int height) {
    if (window_) return false;
    if (surface_ && surface_->w == width && surface_->h == height) return true;
    return makeHeadless(width, height);
}

Renderer::~Renderer() {
    if (list_) list_->releaseTextures();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (window_) SDL_DestroyWindow(window_);
}

int Renderer::width() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return w;
}

int Renderer::height() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return h;
}

void Renderer::render(Stage& stage) {
    draw(stage);
    // Kept as a plain pointer for savePng(), which draws the stage again, so the stage must still
    // exist then.
    lastStage_ = &stage;
    if (window_) SDL_RenderPresent(renderer_);
}

void Renderer::draw(Stage& stage) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // The stage knows the window in its own units; a high-density output has more pixels.
    float sx = static_cast<float>(width()) / stage.windowWidth();
    float sy = static_cast<float>(height()) / stage.windowHeight();
    list_->reset(Affine{sx, 0, 0, sy, 0, 0} * stage.contentToWindow());
    // The overlay comes second and so lands on top of the root.
    for (Group* layer : {&stage.root(), &stage.overlay()}) {
        if (!layer->visible() || layer->alpha() <= 0) continue;
        layer->draw(*list_, layer->localTransform(), layer->alpha());
    }
    list_->flush();
}

bool Renderer::savePng(const std::string& path, std::string* why) {
    std::optional<std::string> png;
    if (surface_) {
        // Headless drawing goes into this surface, so the last picture is there to encode without
        // drawing again.
        png = encodePng(surface_);
    } else {
        // After a present the back buffer's content is undefined, so the last stage is drawn
        // afresh before its pixels are read; this one is not presented.
        if (lastStage_) draw(*lastStage_);
        int w = width(), h = height();
        SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        if (shot && SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, shot->pixels,
                                         shot->pitch) == 0) {
            png = encodePng(shot);
        }
        SDL_FreeSurface(shot);
    }
    if (!png) {
        if (why) *why = std::string("cannot encode the picture: ") + SDL_GetError();
        return false;
    }
    // Through a temporary file: a full disk leaves the old file (or none), never half a picture.
    return Files::writeAtomic(path, *png, why);
}

}  // namespace engine
