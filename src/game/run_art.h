// Pictures and sprites for a run, from the game sheet and the animation sheets. A picture the
// resources lack (already reported by the assets module) becomes a blank stand-in, so that a
// damaged install still plays.
#pragma once

#include <cmath>
#include <memory>
#include <string_view>

#include "engine/display.h"

namespace assets {
class Assets;
class BitmapText;
}  // namespace assets

namespace game {

class RunArt {
  public:
    explicit RunArt(assets::Assets& assets) : assets_(assets) {}

    engine::Image* image(engine::Group& parent, const char* frame);
    engine::Image* imageRect(engine::Group& parent, const char* frame, float w, float h);
    engine::Sprite* animation(engine::Group& parent, const char* sheet);
    // The rock with its six sequences, showing "normal".
    engine::Sprite* rock(engine::Group& parent);
    // A bitmap text; nullptr when its font is missing (start-up refuses that, but the run goes
    // on without the text should it happen).
    assets::BitmapText* text(engine::Group& parent, const char* font, const char* text);
    // The game background, decoded once for the whole game and shared by every run.
    engine::Image* background(engine::Group& parent, float w, float h);

  private:
    std::shared_ptr<engine::ImageSheet> blankSheet();

    assets::Assets& assets_;
    std::shared_ptr<engine::ImageSheet> blank_;
};

// The scale that makes a text that tall; 1 for a text without height (a font that lacks the
// glyphs), whose factor would be infinite.
float scaleForHeight(const assets::BitmapText* text, float height);
// Texts whose font was missing are left out.
void setTextOf(assets::BitmapText* text, std::string_view value);

// An object's size as drawn in its parent, whichever way it is flipped.
inline float displayedWidth(const engine::DisplayObject& object) {
    return object.width() * std::abs(object.xScale());
}
inline float displayedHeight(const engine::DisplayObject& object) {
    return object.height() * std::abs(object.yScale());
}

// Removes an object that is still on the stage; harmless on one that went with its parent.
inline void removeIfPresent(engine::DisplayObject* object) {
    if (object && !object->isRemoved()) object->removeSelf();
}

}  // namespace game
