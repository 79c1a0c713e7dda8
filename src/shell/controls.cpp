/*
 * Gives controls their touch and tap listeners and runs the sideways slide of a page or panel. A
 * slide reports to the root in pairs, one start and one completion, however often it is replaced
 * in between.
 */
#include "shell/controls.h"

#include <utility>

#include "engine/app.h"
#include "engine/input.h"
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
            // A cancelled touch gives up the focus as well, or the control would hold on to it.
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
    // The completion callback captures this, so the transition must not outlive the slide.
    if (running_) app_.transitions().cancel(transition_);
}

void Slide::to(engine::DisplayObject& object, float x, double timeMs, engine::Easing easing) {
    // Only an idle slide reports a start: two calls in quick succession give the root one start
    // and, at the end, one completion.
    if (running_) {
        app_.transitions().cancel(transition_);
    } else {
        running_ = true;
        root_.onStartTransition();
    }
    engine::TransitionParams params;
    params.x = x;
    params.timeMs = timeMs;
    params.easing = easing;
    params.onComplete = [this](engine::DisplayObject&) {
        // The state is cleared before the root is told, so a slide begun from that call counts as
        // a new one.
        running_ = false;
        transition_ = 0;
        root_.onCompleteTransition();
    };
    transition_ = app_.transitionTo(object, std::move(params));
}

void Slide::cancel() {
    // An idle slide stays silent, as the root would otherwise hear a completion without a start.
    if (!running_) return;
    app_.transitions().cancel(transition_);
    transition_ = 0;
    running_ = false;
    root_.onCompleteTransition();
}

}  // namespace shell
