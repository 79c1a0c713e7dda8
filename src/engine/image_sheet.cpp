#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>

#include "engine/display.h"
#include "engine/log.h"

namespace engine {

std::shared_ptr<ImageSheet> ImageSheet::load(const std::string& path, std::string name,
                                             std::vector<SheetFrame> frames) {
    SDL_Surface* decoded = IMG_Load(path.c_str());
    if (!decoded) {
        log(LogLevel::error, "cannot load image ", path, ": ", IMG_GetError());
        return nullptr;
    }
    // Most pictures decode as RGBA already, tightly packed and blending: those are kept as they are
    // rather than copied into the same thing.
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(decoded, &blend);
    if (decoded->format->format == SDL_PIXELFORMAT_RGBA32 && decoded->pitch == decoded->w * 4 &&
        blend == SDL_BLENDMODE_BLEND && !SDL_HasColorKey(decoded) && !SDL_HasSurfaceRLE(decoded)) {
        return fromSurface(decoded, std::move(name), std::move(frames));
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(decoded);
    if (!rgba) {
        log(LogLevel::error, "cannot convert image ", path, ": ", SDL_GetError());
        return nullptr;
    }
    return fromSurface(rgba, std::move(name), std::move(frames));
}

// Without frames the whole image is frame 1.
std::shared_ptr<ImageSheet> ImageSheet::fromSurface(SDL_Surface* surface, std::string name,
                                                    std::vector<SheetFrame> frames) {
    if (!surface) return nullptr;
    std::shared_ptr<ImageSheet> sheet(new ImageSheet);
    sheet->surface_ = surface;
    sheet->name_ = std::move(name);
    sheet->frames_ = std::move(frames);
    if (sheet->frames_.empty()) {
        SheetFrame whole;
        whole.width = surface->w;
        whole.height = surface->h;
        sheet->frames_.push_back(whole);
    }
    return sheet;
}

std::shared_ptr<ImageSheet> ImageSheet::sharing(const std::shared_ptr<ImageSheet>& source,
                                                std::string name, std::vector<SheetFrame> frames) {
    if (!source) return nullptr;
    std::shared_ptr<ImageSheet> sheet(new ImageSheet);
    sheet->source_ = source->source_ ? source->source_ : source;
    sheet->name_ = std::move(name);
    sheet->frames_ = std::move(frames);
    if (sheet->frames_.empty()) sheet->frames_ = source->frames_;
    return sheet;
}

// A sharing sheet has neither texture nor surface of its own.
ImageSheet::~ImageSheet() {
    if (texture_) SDL_DestroyTexture(texture_);
    SDL_FreeSurface(surface_);
}

int ImageSheet::imageWidth() const {
    const SDL_Surface* s = surface();
    return s ? s->w : 0;
}
int ImageSheet::imageHeight() const {
    const SDL_Surface* s = surface();
    return s ? s->h : 0;
}

// A live texture always belongs to a live renderer: the renderer releases its sheets' textures
// before it is destroyed. So a texture made for another renderer can be freed safely here.
SDL_Texture* ImageSheet::texture(SDL_Renderer* renderer) {
    if (source_) return source_->texture(renderer);
    if (texture_ && textureOwner_ == renderer) return texture_;
    releaseTexture();
    if (!surface_ || !renderer) return nullptr;
    texture_ = SDL_CreateTextureFromSurface(renderer, surface_);
    if (!texture_) {
        log(LogLevel::error, "cannot make a texture of ", name_, ": ", SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    textureOwner_ = renderer;
    return texture_;
}

size_t ImageSheet::textureBytes() const {
    const ImageSheet& h = holder();
    return h.texture_ ? static_cast<size_t>(h.surface_->w) * h.surface_->h * 4 : 0;
}

void ImageSheet::releaseTexture() {
    if (source_) {
        source_->releaseTexture();
        return;
    }
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    textureOwner_ = nullptr;
}

}  // namespace engine
