/*
 * Gives controls their press feedback and taps, and moves pages sideways. A slide passes through
 * follow, which remembers the object and its place, and start, which runs one transition towards
 * that place. While running_ is set the root has heard a start without its completion; arriving or
 * stopping settles that, and only destroying the Slide leaves it unsettled.
 */
#include "shell/controls.h"

#include <utility>

#include "engine/app.h"
#include "engine/input.h"
#include "engine/stage.h"
#include "shell/panel_root.h"

namespace shell {

namespace {

constexpr float kPressedAlpha = 0.5f;

}  // namespace

void addPressFeedback(engine::App& app, engine::DisplayObject& control) {
    engine::DisplayObject* self = &control;
    control.setTouchListener([&app, self](const engine::TouchEvent& e) {
        if (e.phase == engine::TouchPhase::began) {
            self->setAlpha(kPressedAlpha);
            app.input().setFocus(self, e.id);
        } else {
            self->setAlpha(1);
            if (e.phase == engine::TouchPhase::ended || e.phase == engine::TouchPhase::cancelled)
                app.input().setFocus(nullptr, e.id);
        }
        return true;
    });
}

void makeButton(engine::App& app, engine::DisplayObject& control, std::function<void()> onTap) {
    addPressFeedback(app, control);
    control.setTapListener([onTap = std::move(onTap)](const engine::TapEvent&) {
        onTap();
        return true;
    });
}

void clearButton(engine::DisplayObject& control) {
    control.setTouchListener(nullptr);
    control.setTapListener(nullptr);
}

Slide::~Slide() {
    if (running_) app_.transitions().cancel(transition_);
}

float Slide::xOf(Place place) const {
    const float w = app_.stage().visibleWidth();
    // With a visible width of 400, offRight is 400, offLeft is -400 and onScreen is 0.
    return place == Place::offRight ? w : place == Place::offLeft ? -w : 0;
}

void Slide::follow(engine::DisplayObject& object, Place place) {
    object_ = &object;
    place_ = place;
    // One subscription is enough for later objects too, since relayout reads object_ and place_
    // when it runs.
    if (!relayout_) relayout_ = app_.stage().addLayoutListener([this] { relayout(); });
}

void Slide::put(engine::DisplayObject& object, Place place) {
    follow(object, place);
    object.setX(xOf(place));
}

void Slide::to(engine::DisplayObject& object, Place place, double timeMs, engine::Easing easing) {
    follow(object, place);
    start(timeMs, easing);
}

void Slide::start(double timeMs, engine::Easing easing) {
    if (running_) {
        app_.transitions().cancel(transition_);
    } else {
        running_ = true;
        root_.onStartTransition();
    }
    engine::TransitionParams params;
    params.x = xOf(place_);
    params.timeMs = timeMs;
    params.easing = easing;
    params.onComplete = [this](engine::DisplayObject&) {
        // Cleared before the root is told, so that a slide begun from its callback counts as a new
        // one and is not wiped afterwards.
        running_ = false;
        transition_ = 0;
        root_.onCompleteTransition();
    };
    transition_ = app_.transitionTo(*object_, std::move(params));
}

void Slide::relayout() {
    // A place on the screen stays where it is. One off the screen moves with the edge, and a
    // slide there arrives at once: the way out is over as soon as the window has changed.
    if (!object_ || object_->isRemoved() || place_ == Place::onScreen) return;
    // The transition has to end first, or it would go on moving the object towards the old edge.
    stop();
    object_->setX(xOf(place_));
}

void Slide::stop() {
    if (!running_) return;
    app_.transitions().cancel(transition_);
    transition_ = 0;
    running_ = false;
    root_.onCompleteTransition();
}

void Slide::cancel() {
    // Let go before stop() calls the root: a slide begun from that callback keeps its own object
    // and subscription.
    relayout_.reset();
    object_ = nullptr;
    stop();
}

}  // namespace shell
