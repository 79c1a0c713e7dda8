// The look shared by our own desktop stand-ins for the platform's views (game services, ads):
// parchment panels with a wooden edge and dark ink, like the rest of the game.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "engine/app.h"
#include "engine/display.h"
#include "engine/geometry.h"
#include "engine/input.h"

namespace online::style {

inline constexpr engine::Color kPanel{0.97f, 0.94f, 0.86f, 1};
inline constexpr engine::Color kPanelEdge{0.45f, 0.3f, 0.16f, 1};
inline constexpr engine::Color kInk{0.2f, 0.13f, 0.07f, 1};
inline constexpr engine::Color kWhite{1, 1, 1, 1};

// A line of text centred on (x, y), wrapped at the given width when it has one.
inline engine::Text* centredText(engine::Group& parent, std::string text, float size,
                                 engine::Color color, float x, float y, float wrapWidth = 0) {
    engine::TextOptions options;
    options.text = std::move(text);
    options.fontSize = size;
    options.color = color;
    options.align = engine::TextAlign::center;
    options.wrapWidth = wrapWidth;
    auto* t = parent.add<engine::Text>(options);
    t->setPosition(x, y);
    return t;
}

// A view that is in front takes "back" (and Escape on the desktop) before anything else, and
// closes when the key is let go.
inline engine::ListenerId addDismissKeys(engine::App& app, std::function<void()> close) {
    return app.input().addKeyListener(
        [close = std::move(close)](const engine::KeyEvent& e) {
            if (e.name != "back" && e.name != "Escape") return false;
            if (e.phase == engine::KeyPhase::up) close();
            return true;
        },
        true);
}

}  // namespace online::style
