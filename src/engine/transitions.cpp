/*
 * Moves numeric properties of display objects between two values over time. Both ways of starting
 * go through add, which stores a record with one channel per row of the property table; step later
 * turns the current time into values, writes them to the object and runs the callbacks. Ending a
 * transition only flags it, and compact erases flagged records once no step is running, so indexes
 * stay valid during callbacks. Records hold plain pointers, so an object must outlive its records.
 */
#include "engine/transitions.h"

#include <algorithm>
#include <array>

#include "engine/display.h"

namespace engine {

namespace {

// Ties one optional target in the parameters to the getter and setter of the same property, so add
// and step can loop by index.
struct Property {
    std::optional<float> TransitionParams::*param;
    float (*get)(const DisplayObject&);
    void (*set)(DisplayObject&, float);
};

// A row's index is also its index in a transition's channels array, so the two must keep the same
// length.
const std::array<Property, 8> kProperties{{
    {&TransitionParams::x, [](const DisplayObject& o) { return o.x(); },
     [](DisplayObject& o, float v) { o.setX(v); }},
    {&TransitionParams::y, [](const DisplayObject& o) { return o.y(); },
     [](DisplayObject& o, float v) { o.setY(v); }},
    {&TransitionParams::alpha, [](const DisplayObject& o) { return o.alpha(); },
     [](DisplayObject& o, float v) { o.setAlpha(v); }},
    {&TransitionParams::xScale, [](const DisplayObject& o) { return o.xScale(); },
     [](DisplayObject& o, float v) { o.setXScale(v); }},
    {&TransitionParams::yScale, [](const DisplayObject& o) { return o.yScale(); },
     [](DisplayObject& o, float v) { o.setYScale(v); }},
    {&TransitionParams::rotation, [](const DisplayObject& o) { return o.rotation(); },
     [](DisplayObject& o, float v) { o.setRotation(v); }},
    {&TransitionParams::width, [](const DisplayObject& o) { return o.width(); },
     [](DisplayObject& o, float v) { o.setWidth(v); }},
    {&TransitionParams::height, [](const DisplayObject& o) { return o.height(); },
     [](DisplayObject& o, float v) { o.setHeight(v); }},
}};

}  // namespace

TransitionId Transitions::add(double nowMs, DisplayObject& object, TransitionParams params,
                              bool reverse) {
    Transition t;
    t.id = nextId_++;
    t.object = &object;
    // A negative delay counts as none: at 1000 ms, a delay of 200 starts at 1200 and one of -50 at
    // 1000.
    t.startMs = nowMs + std::max(0.0, params.delayMs);
    t.timeMs = std::max(0.0, params.timeMs);
    t.easing = params.easing;
    for (size_t i = 0; i < kProperties.size(); ++i) {
        const auto& wanted = params.*kProperties[i].param;
        if (!wanted) continue;
        Channel& c = t.channels[i];
        c.used = true;
        if (reverse) {
            // The object's values now are where it ends; it shows the given ones from now on.
            c.from = *wanted;
            // Read before the setter below overwrites it, or the transition would end where it
            // begins.
            c.to = kProperties[i].get(object);
            kProperties[i].set(object, c.from);
        } else {
            c.to = *wanted;
        }
    }
    // A forward transition has no start values yet; step reads them once the delay is over, so
    // changes made meanwhile count.
    t.captured = reverse;
    t.params = std::move(params);
    transitions_.push_back(std::move(t));
    return transitions_.back().id;
}

TransitionId Transitions::to(double nowMs, DisplayObject& object, TransitionParams params) {
    return add(nowMs, object, std::move(params), false);
}

TransitionId Transitions::from(double nowMs, DisplayObject& object, TransitionParams params) {
    return add(nowMs, object, std::move(params), true);
}

bool Transitions::cancel(TransitionId id) {
    for (Transition& t : transitions_) {
        // A finished transition carries the same flag, so its id gives false even while its record
        // is still stored.
        if (t.id != id || t.cancelled) continue;
        t.cancelled = true;
        compact();
        return true;
    }
    return false;
}

void Transitions::cancelAll(const DisplayObject& object) {
    for (Transition& t : transitions_)
        if (t.object == &object) t.cancelled = true;
    compact();
}

void Transitions::purgeRemoved() {
    for (Transition& t : transitions_)
        if (t.object->isRemoved()) t.cancelled = true;
    compact();
}

void Transitions::compact() {
    // Erasing now would shift the records under step's index; step compacts by itself at the end.
    if (stepping_) return;
    std::erase_if(transitions_, [](const Transition& t) { return t.cancelled; });
}

void Transitions::step(double nowMs) {
    stepping_ = true;
    // Transitions started by the callbacks below are first stepped next frame.
    const size_t count = transitions_.size();
    for (size_t i = 0; i < count; ++i) {
        // No reference is kept across a callback: callbacks may start transitions (the vector
        // may grow) and cancel any of them.
        if (transitions_[i].cancelled) continue;
        if (transitions_[i].object->isRemoved()) {
            transitions_[i].cancelled = true;
            continue;
        }
        if (nowMs < transitions_[i].startMs) continue;

        if (!transitions_[i].started) {
            Transition& t = transitions_[i];
            t.started = true;
            if (!t.captured) {
                for (size_t p = 0; p < kProperties.size(); ++p)
                    if (t.channels[p].used) t.channels[p].from = kProperties[p].get(*t.object);
                t.captured = true;
            }
            if (t.params.onStart) {
                // Moved to a local because the callback may grow the vector, which would relocate
                // the function while it runs.
                auto onStart = std::move(t.params.onStart);
                onStart(*t.object);
                if (transitions_[i].cancelled || transitions_[i].object->isRemoved()) {
                    transitions_[i].cancelled = true;
                    continue;
                }
            }
        }

        Transition& t = transitions_[i];
        const double elapsed = nowMs - t.startMs;
        // A zero duration is done at once, which also avoids dividing by zero below. With 500 ms
        // started at 1000, time 1250 gives fraction 0.5, so a linear move from 0 to 10 shows 5;
        // from 1500 on it is done.
        const bool done = t.timeMs <= 0 || elapsed >= t.timeMs;
        const double progress = done ? 1 : ease(t.easing, elapsed / t.timeMs);
        for (size_t p = 0; p < kProperties.size(); ++p) {
            const Channel& c = t.channels[p];
            if (!c.used) continue;
            const float value =
                done ? c.to : static_cast<float>(c.from + (c.to - c.from) * progress);
            kProperties[p].set(*t.object, value);
        }
        if (!done) continue;
        // Set before the callback, so that active() no longer counts it and cancelling its id
        // there returns false.
        t.cancelled = true;  // finished: dropped after this step
        if (t.params.onComplete) {
            auto onComplete = std::move(t.params.onComplete);
            onComplete(*t.object);
        }
    }
    stepping_ = false;
    compact();
}

size_t Transitions::active() const {
    return static_cast<size_t>(std::count_if(transitions_.begin(), transitions_.end(),
                                             [](const Transition& t) { return !t.cancelled; }));
}

}  // namespace engine
