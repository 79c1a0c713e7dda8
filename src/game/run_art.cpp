/*
 * Builds a run's display objects inside the group the caller passes. Each request goes to the
 * assets module first; when that answers null, the image, sprite and rock methods add an object
 * drawn from one shared blank sheet instead. Text and background pass the answer on unchanged,
 * null included, which is why the two text helpers at the end accept null.
 */
#include "game/run_art.h"

#include <SDL.h>

#include <vector>

#include "assets/assets.h"

namespace game {

std::shared_ptr<engine::ImageSheet> RunArt::blankSheet() {
    if (!blank_) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32);
        engine::SheetFrame frame;
        frame.width = frame.height = 1;
        blank_ = engine::ImageSheet::fromSurface(surface, "blank", {frame});
    }
    return blank_;
}

engine::Image* RunArt::image(engine::Group& parent, const char* frame) {
    if (engine::Image* picture = assets_.image(parent, "sceneGameImage", frame)) return picture;
    return parent.add<engine::Image>(blankSheet(), 1);
}

engine::Image* RunArt::imageRect(engine::Group& parent, const char* frame, float w, float h) {
    if (engine::Image* picture = assets_.imageRect(parent, "sceneGameImage", frame, w, h)) {
        return picture;
    }
    return parent.add<engine::Image>(blankSheet(), 1, w, h);
}

engine::Sprite* RunArt::animation(engine::Group& parent, const char* sheet) {
    if (engine::Sprite* sprite = assets_.sprite(parent, sheet)) return sprite;
    return parent.add<engine::Sprite>(
        std::vector<engine::SpriteSequence>{{"anim", blankSheet(), 1, 1, 0, 1}});
}

engine::Sprite* RunArt::rock(engine::Group& parent) {
    engine::Sprite* rock = assets_.rock(parent);
    if (!rock) {
        std::vector<engine::SpriteSequence> sequences;
        for (const char* name :
             {"onPower", "onLeafPoint", "onPowerUp", "onMushroom", "onMud", "normal"}) {
            sequences.push_back({name, blankSheet(), 1, 1, 0, 1});
        }
        rock = parent.add<engine::Sprite>(std::move(sequences));
    }
    rock->setName("stone");
    rock->setSequence("normal");
    return rock;
}

assets::BitmapText* RunArt::text(engine::Group& parent, const char* font, const char* text) {
    return assets_.text(parent, font, text);
}

engine::Image* RunArt::background(engine::Group& parent, float w, float h) {
    return assets_.imageRect(parent, "game_background", "game_background", w, h);
}

// A text 20 high asked to be 50 tall gets 2.5; a null text gets 1.
float scaleForHeight(const assets::BitmapText* text, float height) {
    return text && text->height() > 0 ? height / text->height() : 1;
}

void setTextOf(assets::BitmapText* text, std::string_view value) {
    if (text) text->setText(value);
}

}  // namespace game
