/*
 * Shows a short message in a bubble over everything already on the stage, low on the screen. The
 * toast is added to the stage's root, fades in, and ends through destroy(), called either by its
 * own timer or by whoever holds the pointer. Both fades share one transition handle, so closing a
 * toast early replaces the fade that is still running.
 */
#include "screens/toast.h"

#include <algorithm>
#include <utility>

#include "assets/assets.h"
#include "engine/app.h"

namespace screens {

namespace {

constexpr float kBackgroundWidth = 422, kBackgroundHeight = 80;
// The bubble's margin over and under its text: what the 80-unit bubble leaves around one line
// of the 24-unit font (28 units high).
constexpr float kTextMargin = 26;
constexpr float kBackgroundAlpha = 0.9f;
constexpr float kFontSize = 24;
// On content 1000 units high the centre sits at 900.
constexpr float kHeightFraction = 0.9f;  // of the content height, where the toast's centre sits

}  // namespace

// Without a lifetime the toast stays until destroy() is called on it. The display tree holds the
// toast, so the returned pointer is not for the caller to delete.
Toast* Toast::show(engine::App& app, assets::Assets& assets, std::string text,
                   std::optional<double> lifetimeMs) {
    engine::Stage& stage = app.stage();
    Toast* toast = stage.root().add<Toast>(app);
    toast->build(assets, std::move(text));
    toast->setPosition(stage.contentWidth() / 2, stage.contentHeight() * kHeightFraction);
    // Starts invisible, or the fade to 1 would have nothing to show.
    toast->setAlpha(0);
    toast->fadeTo(1, nullptr);
    if (lifetimeMs) {
        // The time runs from this call, so the fade-in is part of it, while the fade-out comes on
        // top.
        toast->lifetimeTimer_ = app.startTimer(*lifetimeMs, 1, [toast](const engine::TimerEvent&) {
            if (!toast->isRemoved()) toast->destroy();
        });
    }
    return toast;
}

Toast::Toast(engine::Stage& stage, engine::App& app) : engine::Group(stage), app_(app) {
    setName("toast");
}

Toast::~Toast() = default;

void Toast::build(assets::Assets& assets, std::string text) {
    background_ = assets.imageRect(*this, "background_notification", "background_notification",
                                   kBackgroundWidth, kBackgroundHeight);
    if (background_) {
        background_->setName("toastBackground");
        background_->setAlpha(kBackgroundAlpha);
    }
    engine::TextOptions options;
    options.text = std::move(text);
    options.fontSize = kFontSize;
    options.bold = true;
    options.wrapWidth = kWrapWidth;
    options.align = engine::TextAlign::center;
    options.color = {0, 0, 0, 1};
    // The text has to exist before the bubble is sized, since its wrapped height decides the
    // result: one line gives 28 + 52 = 80, the picture's own height, and two lines of 56 in all
    // give 108.
    text_ = add<engine::Text>(std::move(options));
    text_->setName("toastText");
    text_->toFront();
    // A longer message makes the bubble taller; it never gets shorter than its picture.
    if (background_)
        background_->setHeight(std::max(kBackgroundHeight, text_->height() + 2 * kTextMargin));
}

// Cancels the earlier fade first, so that two of them never pull the alpha in different
// directions.
void Toast::fadeTo(float alpha, std::function<void(engine::DisplayObject&)> onComplete) {
    if (transition_) app_.transitions().cancel(transition_);
    engine::TransitionParams fade;
    fade.alpha = alpha;
    fade.timeMs = kFadeMs;
    fade.onComplete = std::move(onComplete);
    transition_ = app_.transitionTo(*this, std::move(fade));
}

// A second call during the fade-out does nothing, so the fade is not started over. The toast
// leaves the stage only once the fade has completed.
void Toast::destroy() {
    if (fadingOut_ || isRemoved()) return;
    fadingOut_ = true;
    // A toast closed early no longer needs its timer.
    lifetimeTimer_.reset();
    fadeTo(0, [](engine::DisplayObject& self) { self.removeSelf(); });
}

}  // namespace screens
