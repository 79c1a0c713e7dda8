// A screenshot of the game read back as RGBA pixels, to look at what a player sees.
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <memory>

namespace e2e {

struct Picture {
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface{nullptr, &SDL_FreeSurface};
    explicit Picture(const std::filesystem::path& png) {
        if (SDL_Surface* loaded = IMG_Load(png.c_str())) {
            surface.reset(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0));
            SDL_FreeSurface(loaded);
        }
    }
    int width() const { return surface->w; }
    int height() const { return surface->h; }
    SDL_Color at(int x, int y) const {
        const auto* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
        const Uint8* p = row + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

}  // namespace e2e
