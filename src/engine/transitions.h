// Transitions of display properties over game time, with the Penner easing set.
#pragma once

#include <functional>
#include <optional>
#include <vector>

namespace engine {

class DisplayObject;

enum class Easing {
    linear,
    inQuad,
    outQuad,
    inOutQuad,
    inCubic,
    outCubic,
    inOutCubic,
    inQuart,
    outQuart,
    inOutQuart,
    inQuint,
    outQuint,
    inOutQuint,
    inSine,
    outSine,
    inOutSine,
    inExpo,
    outExpo,
    inOutExpo,
    inCirc,
    outCirc,
    inOutCirc,
    inElastic,
    outElastic,
    inOutElastic,
    inBack,
    outBack,
    inOutBack,
    inBounce,
    outBounce,
    inOutBounce,
};

// Progress 0..1 of the easing at time fraction t (0..1); ease(e, 0) = 0 and ease(e, 1) = 1.
double ease(Easing easing, double t);

struct TransitionParams {
    std::optional<float> x, y, alpha, xScale, yScale, rotation, width, height;
    double timeMs = 500;
    double delayMs = 0;
    Easing easing = Easing::linear;
    std::function<void(DisplayObject&)> onStart;
    std::function<void(DisplayObject&)> onComplete;
};

using TransitionId = int;

class Transitions {
  public:
    // Starts moving the object from its values at the start (after the delay) to the given ones.
    TransitionId to(double nowMs, DisplayObject& object, TransitionParams params);
    // Shows the given values at once and moves back to the object's current ones.
    TransitionId from(double nowMs, DisplayObject& object, TransitionParams params);
    bool cancel(TransitionId id);
    void cancelAll(const DisplayObject& object);
    // Frame step 5: values, start and completion callbacks. Transitions started by a callback
    // here are first stepped next time.
    void step(double nowMs);
    // A transition whose object was removed ends silently (no callback).
    void purgeRemoved();
    size_t active() const;

  private:
    struct Channel {
        float from = 0, to = 0;
        bool used = false;
    };
    struct Transition {
        TransitionId id = 0;
        DisplayObject* object = nullptr;
        double startMs = 0, timeMs = 0;
        Easing easing = Easing::linear;
        bool started = false, cancelled = false, captured = false;
        TransitionParams params;
        Channel channels[8];  // x, y, alpha, xScale, yScale, rotation, width, height
    };
    TransitionId add(double nowMs, DisplayObject& object, TransitionParams params, bool reverse);
    void compact();  // drops finished and cancelled transitions, unless stepping
    std::vector<Transition> transitions_;
    TransitionId nextId_ = 1;
    bool stepping_ = false;
};

}  // namespace engine
