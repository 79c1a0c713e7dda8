#include "engine/font_cache.h"

#include "engine/log.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine {

FontCache::~FontCache() {
    for (const Entry& e : fonts_)
        if (e.font) TTF_CloseFont(e.font);
    if (initialised_) TTF_Quit();  // reference counted: balances our TTF_Init
}

bool FontCache::init() {
    if (initialised_) return true;
    if (failed_) return false;
    if (TTF_Init() != 0) {
        log(LogLevel::warning, "cannot start the font renderer: ", TTF_GetError());
        failed_ = true;
        return false;
    }
    initialised_ = true;
    return true;
}

TTF_Font* FontCache::font(float size, bool bold) {
    int points = std::max(1, static_cast<int>(std::lround(size)));
    for (const Entry& e : fonts_)
        if (e.size == points && e.bold == bold) return e.font;
    if (!init()) return nullptr;
    TTF_Font* font = TTF_OpenFont(bold ? kBoldPath : kRegularPath, points);
    // Without the regular weight, the bold face still reads well.
    if (!font && !bold) font = TTF_OpenFont(kBoldPath, points);
    if (!font) log(LogLevel::warning, "cannot open font ", kBoldPath, ": ", TTF_GetError());
    // Failures are kept too, so the line is printed once per size.
    fonts_.push_back({points, bold, font});
    return font;
}

}  // namespace engine
