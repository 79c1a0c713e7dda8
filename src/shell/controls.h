// What the menu and its panels share for their controls: press feedback, buttons, and the slide
// that moves a whole page or panel sideways.
#pragma once

#include <functional>

#include "engine/display.h"
#include "engine/timers.h"
#include "engine/transitions.h"

namespace engine {
class App;
}

namespace shell {

class PanelRoot;

// A pressed control turns to half opacity while the touch that began on it lasts; it keeps that
// touch, so that its end restores full opacity wherever the finger went.
void addPressFeedback(engine::App& app, engine::DisplayObject& control);
// Press feedback and a tap handler; the tap is claimed whatever the handler does.
void makeButton(engine::App& app, engine::DisplayObject& control, std::function<void()> onTap);
// Takes the listeners off a control again.
void clearButton(engine::DisplayObject& control);

// Moves one object sideways to a place, one slide at a time: a new slide replaces a running one
// from where it stands. The root hears of every slide: started when it is asked for (so that a
// second tap in the same frame already finds the menu busy) and completed when it arrives; a
// replaced slide counts on as the one replacing it. The places off the screen lie a visible
// width away, so they move when the window changes its size: an object resting or sliding there
// is moved there at once.
class Slide {
  public:
    // At rest on the screen (x 0), or just beyond the right or the left edge of the screen.
    enum class Place { onScreen, offRight, offLeft };

    Slide(engine::App& app, PanelRoot& root) : app_(app), root_(root) {}
    ~Slide();  // a slide still running ends silently
    Slide(const Slide&) = delete;
    Slide& operator=(const Slide&) = delete;

    void to(engine::DisplayObject& object, Place place, double timeMs, engine::Easing easing);
    // Puts the object at the place without a slide.
    void put(engine::DisplayObject& object, Place place);
    // Stops a running slide where it stands (the root hears it as completed) and lets go of the
    // object.
    void cancel();
    bool running() const { return running_; }

  private:
    float xOf(Place place) const;
    void follow(engine::DisplayObject& object, Place place);
    void start(double timeMs, engine::Easing easing);
    void relayout();
    void stop();

    engine::App& app_;
    PanelRoot& root_;
    engine::DisplayObject* object_ = nullptr;
    Place place_ = Place::onScreen;
    engine::Subscription relayout_;
    engine::TransitionId transition_ = 0;
    bool running_ = false;
};

}  // namespace shell
