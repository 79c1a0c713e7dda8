#include "engine/timers.h"

#include <algorithm>

namespace engine {

namespace {

// Frame times are sums of 1000/30; a firing due within this much of now counts as due, so that a
// 25 ms timer meets the frame at exactly 1000 ms instead of missing it by a rounding error.
constexpr double kDueSlackMs = 1e-6;

}  // namespace

TimerHandle Timers::start(double nowMs, double periodMs, int repeat,
                          std::function<void(const TimerEvent&)> callback) {
    auto slot = std::find_if(timers_.begin(), timers_.end(), [](const Timer& t) { return !t.id; });
    if (slot == timers_.end()) slot = timers_.insert(timers_.end(), Timer{});
    Timer& t = *slot;
    t.id = nextId_++;
    t.periodMs = std::max(1.0, periodMs);
    t.baseMs = nowMs;
    t.step = 1;
    t.dueMs = nowMs + t.periodMs;
    t.remainingMs = 0;
    t.repeat = std::max(0, repeat);
    t.count = 0;
    t.order = nextOrder_++;
    t.paused = false;
    t.cancelled = false;
    t.callback = std::move(callback);
    return TimerHandle(*this, t.id);
}

Timers::Timer* Timers::find(TimerId id) {
    if (id <= 0) return nullptr;
    for (Timer& t : timers_)
        if (t.id == id) return &t;
    return nullptr;
}

const Timers::Timer* Timers::find(TimerId id) const {
    return const_cast<Timers*>(this)->find(id);
}

void Timers::release(Timer& t) {
    t.id = 0;
    t.cancelled = true;
    t.callback = nullptr;
}

bool Timers::cancel(TimerId id) {
    Timer* t = find(id);
    if (!t) return false;
    release(*t);
    return true;
}

void Timers::pause(TimerId id, double nowMs) {
    Timer* t = find(id);
    if (!t || t->paused) return;
    t->remainingMs = std::max(0.0, t->dueMs - nowMs);
    t->paused = true;
}

void Timers::resume(TimerId id, double nowMs) {
    Timer* t = find(id);
    if (!t || !t->paused) return;
    // The next firing comes after the time that was left; the later ones keep the period.
    t->baseMs = nowMs + t->remainingMs;
    t->step = 0;
    t->dueMs = t->baseMs;
    t->paused = false;
}

bool Timers::isRunning(TimerId id) const {
    return find(id) != nullptr;
}

void Timers::fireDue(double nowMs) {
    // Timers started by the callbacks below wait for the next call.
    const uint64_t startedBefore = nextOrder_;
    for (;;) {
        size_t next = timers_.size();
        for (size_t i = 0; i < timers_.size(); ++i) {
            const Timer& t = timers_[i];
            if (!t.id || t.paused || t.order >= startedBefore) continue;
            if (t.dueMs > nowMs + kDueSlackMs) continue;
            if (next == timers_.size() || t.dueMs < timers_[next].dueMs ||
                (t.dueMs == timers_[next].dueMs && t.order < timers_[next].order))
                next = i;
        }
        if (next == timers_.size()) return;

        Timer& t = timers_[next];
        const TimerId id = t.id;
        TimerEvent event{id, ++t.count};
        // The callback runs out of its slot: it may start timers (the vector may grow) or cancel
        // its own timer while it runs.
        auto callback = std::move(t.callback);
        if (t.repeat && t.count >= t.repeat) {
            release(t);
        } else {
            ++t.step;
            t.dueMs = t.baseMs + static_cast<double>(t.step) * t.periodMs;
        }
        if (callback) callback(event);
        Timer& after = timers_[next];
        if (after.id == id && !after.callback) after.callback = std::move(callback);
    }
}

size_t Timers::active() const {
    return static_cast<size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.id != 0; }));
}

}  // namespace engine
