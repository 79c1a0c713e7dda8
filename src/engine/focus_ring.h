// Keyboard and controller play over a screen's controls. The arrow keys, Tab (Shift+Tab back) and
// the controller's d-pad move the focus from control to control; Enter or Space (controller A)
// presses the focused one exactly as a click at its middle would, press on the key's press and
// click on its release; Escape ("back", controller B) calls the owner's back, when it has one.
// The ring is drawn around the focused control once a key has been used.
//
// Rings made later take the keys first (a panel's ring before the menu's under it); a ring none
// of whose controls is on screen lets every key pass. The controls must outlive the ring.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "engine/display.h"
#include "engine/input.h"
#include "engine/timers.h"

namespace engine {

class App;

class FocusRing {
  public:
    // The touch id the ring's clicks use, apart from the mouse's and the fingers'.
    static constexpr int kTouchId = 90;

    explicit FocusRing(App& app, std::function<void()> onBack = {});
    ~FocusRing();
    FocusRing(const FocusRing&) = delete;
    FocusRing& operator=(const FocusRing&) = delete;

    // In Tab order; the first one added that is on screen has the focus at first.
    void add(DisplayObject& control);
    // Moves the focus to `control` (one of the ring's), e.g. the safe answer of a question.
    void focus(DisplayObject& control);
    void setBack(std::function<void()> onBack) { onBack_ = std::move(onBack); }
    // The focused control, when one is on screen.
    DisplayObject* focused() const;

  private:
    bool key(const KeyEvent& event);
    bool onScreen(const DisplayObject& control) const;
    void moveTab(int step);
    void moveToward(float dx, float dy);
    void show();
    // Keeps the ring around the focused control as it moves (a panel sliding in).
    void follow();
    void click(TouchPhase phase);

    App& app_;
    ListenerId listener_ = 0;
    std::function<void()> onBack_;
    std::vector<DisplayObject*> controls_;
    DisplayObject* focused_ = nullptr;
    Rect* ring_ = nullptr;  // in the stage's overlay, under the alerts; made when first shown
    Subscription following_;
    bool pressing_ = false;  // Enter or Space held: the click is under way
    bool backHeld_ = false;
};

}  // namespace engine
