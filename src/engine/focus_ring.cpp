/*
 * Lets keys work a screen's controls: they move a focus among the added controls, a ring is drawn
 * around it, and the press keys become touches at its middle. Events arrive in key(), which
 * returns true for those it took. focused() works out the focus anew at each use, so controls may
 * hide and return. After the first Tab or arrow calls show(), follow() places the ring again on
 * every frame. Controls are kept as plain pointers and must outlive their use here.
 */
#include "engine/focus_ring.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/app.h"
#include "engine/stage.h"

namespace engine {

namespace {

constexpr Color kRingColor{1, 0.8f, 0.1f, 1};
constexpr float kRingWidth = 5;
constexpr float kRingMargin = 6;

bool isPressKey(std::string_view name) {
    return name == "Return" || name == "Keypad Enter" || name == "Enter" || name == "Space";
}

}  // namespace

FocusRing::FocusRing(App& app, std::function<void()> onBack)
    : app_(app), onBack_(std::move(onBack)) {
    listener_ =
        app.input().addKeyListener([this](const KeyEvent& event) { return key(event); }, true);
}

FocusRing::~FocusRing() {
    app_.input().removeListener(listener_);
    if (ring_ && !ring_->isRemoved()) ring_->removeSelf();
}

// The order of adding is the order of Tab. Add each control once: with A, B, A, C, Tab would go
// from the second A to B again and not reach C.
void FocusRing::add(DisplayObject& control) {
    controls_.push_back(&control);
}

void FocusRing::focus(DisplayObject& control) {
    if (std::find(controls_.begin(), controls_.end(), &control) != controls_.end())
        focused_ = &control;
}

DisplayObject* FocusRing::focused() const {
    // A hidden focused_ is not cleared here, so it can have the focus again when it returns; until
    // then the first control on screen stands in.
    if (focused_ && onScreen(*focused_)) return focused_;
    for (DisplayObject* control : controls_) {
        if (onScreen(*control)) return control;
    }
    return nullptr;
}

// Shown all the way up to the stage, and at least partly inside the visible area.
bool FocusRing::onScreen(const DisplayObject& control) const {
    if (control.isRemoved()) return false;
    for (const DisplayObject* o = &control; o; o = o->parent()) {
        if (!o->visible() || o->alpha() <= 0) return false;
    }
    const Stage& stage = app_.stage();
    const Bounds b = control.contentBounds();
    const float left = stage.screenOriginX(), top = stage.screenOriginY();
    return !b.empty && b.xMax > left && b.xMin < left + stage.visibleWidth() && b.yMax > top &&
           b.yMin < top + stage.visibleHeight();
}

bool FocusRing::key(const KeyEvent& event) {
    const bool down = event.phase == KeyPhase::down;
    if (isPressKey(event.name)) {
        // The release of a press that began here is ours even if the control has gone since.
        if (!down && pressing_) {
            click(TouchPhase::ended);
            return true;
        }
        if (!down || !focused()) return false;
        focused_ = focused();
        click(TouchPhase::began);
        return true;
    }
    if (event.name == "back" && onBack_) {
        if (down) {
            if (!focused()) return false;
            backHeld_ = true;
            return true;
        }
        // Acts only on a release whose press was taken here. The flag is cleared before the
        // callback, which may end this object.
        if (!std::exchange(backHeld_, false)) return false;
        // Called last: going back may well destroy this ring.
        std::function<void()> onBack = onBack_;
        // The local copy runs, since onBack_ would be destroyed along with the ring in the middle
        // of its own call.
        onBack();
        return true;
    }
    const bool tab = event.name == "Tab";
    const bool arrow =
        event.name == "Left" || event.name == "Right" || event.name == "Up" || event.name == "Down";
    if (!tab && !arrow) return false;
    if (!focused()) return false;
    if (!down) return true;
    if (!following_) {
        // The first key shows where the focus is.
        focused_ = focused();
        show();
        return true;
    }
    if (tab) {
        moveTab((event.modifiers & kShift) != 0 ? -1 : 1);
    } else {
        moveToward(event.name == "Left"    ? -1.f
                   : event.name == "Right" ? 1.f
                                           : 0.f,
                   event.name == "Up"     ? -1.f
                   : event.name == "Down" ? 1.f
                                          : 0.f);
    }
    follow();
    return true;
}

void FocusRing::moveTab(int step) {
    const DisplayObject* from = focused();
    const auto count = static_cast<int>(controls_.size());
    int at =
        static_cast<int>(std::find(controls_.begin(), controls_.end(), from) - controls_.begin());
    for (int tries = 0; tries < count; ++tries) {
        // Adding count keeps the remainder from going negative: one back from 0 among 3 is (0 - 1
        // + 3) % 3 = 2. The last try is the starting control itself.
        at = (at + step + count) % count;
        if (onScreen(*controls_[at])) {
            focused_ = controls_[at];
            return;
        }
    }
}

// The nearest control on screen that lies that way, a step sideways counting double.
void FocusRing::moveToward(float dx, float dy) {
    const DisplayObject* from = focused();
    if (!from) return;
    const Bounds a = from->contentBounds();
    const float ax = (a.xMin + a.xMax) / 2, ay = (a.yMin + a.yMax) / 2;
    DisplayObject* best = nullptr;
    float bestCost = std::numeric_limits<float>::max();
    for (DisplayObject* control : controls_) {
        if (control == from || !onScreen(*control)) continue;
        const Bounds b = control->contentBounds();
        const float ox = (b.xMin + b.xMax) / 2 - ax, oy = (b.yMin + b.yMax) / 2 - ay;
        const float along = ox * dx + oy * dy;
        // More than one unit ahead is needed, so controls in one row with slightly uneven middles
        // do not count as above or below each other.
        if (along <= 1) continue;
        const float across = std::abs(ox * dy - oy * dx);
        // Going right, a control 100 ahead costs 100; one 60 ahead and 30 aside costs 60 + 2 * 30
        // = 120 and loses. On equal costs the one added first stays.
        const float cost = along + 2 * across;
        if (cost < bestCost) bestCost = cost, best = control;
    }
    if (best) focused_ = best;
}

void FocusRing::show() {
    if (!ring_) {
        ring_ = app_.stage().overlay().add<Rect>(1.f, 1.f);
        ring_->setName("focusRing");
        ring_->setFill({0, 0, 0, 0});
        ring_->setStroke(kRingColor, kRingWidth);
    }
    following_ = app_.frameListeners().add([this] { follow(); });
    follow();
}

void FocusRing::follow() {
    if (!ring_ || ring_->isRemoved()) return;
    const DisplayObject* control = focused();
    ring_->setVisible(control != nullptr);
    if (!control) return;
    const Bounds b = control->contentBounds();
    // The margin counts on both sides: a control 100 wide gets a ring 112 wide.
    ring_->setWidth(b.xMax - b.xMin + 2 * kRingMargin);
    ring_->setHeight(b.yMax - b.yMin + 2 * kRingMargin);
    ring_->setPosition((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
}

// A click at the control's middle, through the same path as the mouse's.
void FocusRing::click(TouchPhase phase) {
    const DisplayObject* control = focused_;
    Vec2 at{0, 0};
    if (control && !control->isRemoved()) {
        const Bounds b = control->contentBounds();
        at = {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
    }
    pressing_ = phase == TouchPhase::began;
    // The touch may have ended some other way since the press, and then there is no release to
    // send.
    if (phase == TouchPhase::ended && !app_.input().isTouching(kTouchId)) return;
    app_.input().touch(kTouchId, phase, at.x, at.y);
}

}  // namespace engine
