// Timers and lists of listeners (the per-frame ones among them). Both may be added, removed and
// cancelled from inside their own callbacks (and each other's) without crashing or skipping others.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

using TimerId = int;

struct TimerEvent {
    TimerId id = 0;
    int count = 0;  // how many times this timer has fired, this time included
};

class Timers {
  public:
    // Fires `callback` every `periodMs` of game time, `repeat` times (0 = without end). The first
    // firing is due one period after now. Several due firings in one frame fire in due order
    // (ties in the order the timers were started). Periods under 1 ms count as 1 ms.
    TimerId start(double nowMs, double periodMs, int repeat,
                  std::function<void(const TimerEvent&)> callback);
    bool cancel(TimerId id);  // false when it was not running
    void pause(TimerId id, double nowMs);
    void resume(TimerId id, double nowMs);
    bool isRunning(TimerId id) const;  // started, neither cancelled nor done; paused counts
    // Frame step 3. A timer started by a callback here is not fired in the same call.
    void fireDue(double nowMs);
    size_t active() const;

  private:
    struct Timer {
        TimerId id = 0;
        double dueMs = 0, periodMs = 0, remainingMs = 0;
        double baseMs = 0;  // due times are baseMs + step * periodMs, kept exact
        int64_t step = 0;
        int repeat = 0, count = 0;
        uint64_t order = 0;  // creation order, breaks ties between equal due times
        bool paused = false, cancelled = false;
        std::function<void(const TimerEvent&)> callback;
    };
    Timer* find(TimerId id);
    const Timer* find(TimerId id) const;
    static void release(Timer& t);  // frees the slot for the next start()
    std::vector<Timer> timers_;     // slots are reused: no allocation once warm
    TimerId nextId_ = 1;
    uint64_t nextOrder_ = 1;
};

// Listeners called in the order they were added. While they run they may add and remove
// listeners, themselves included: a removed listener is not called again, and one added during a
// dispatch is first called by the next. Each runs out of its slot, so a list that grows under it
// cannot move it.
template <class... Args>
class CallbackList {
  public:
    using Callback = std::function<void(Args...)>;

    int add(Callback listener) {
        entries_.push_back(Entry{nextId_, false, std::move(listener)});
        return nextId_++;
    }

    void remove(int id) {  // safe during dispatch
        for (Entry& e : entries_) {
            if (e.id != id || e.removed) continue;
            e.removed = true;
            e.listener = nullptr;
        }
        if (!dispatching_) std::erase_if(entries_, [](const Entry& e) { return e.removed; });
    }

    void dispatch(Args... args) {
        ++dispatching_;
        const size_t count = entries_.size();
        for (size_t i = 0; i < count; ++i) {
            if (entries_[i].removed || !entries_[i].listener) continue;
            const int id = entries_[i].id;
            auto listener = std::move(entries_[i].listener);
            listener(args...);
            Entry& after = entries_[i];
            if (after.id == id && !after.removed) after.listener = std::move(listener);
        }
        if (--dispatching_ == 0) std::erase_if(entries_, [](const Entry& e) { return e.removed; });
    }

    size_t size() const {
        return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                 [](const Entry& e) { return !e.removed; }));
    }

  private:
    struct Entry {
        int id = 0;
        bool removed = false;
        Callback listener;
    };
    std::vector<Entry> entries_;
    int nextId_ = 1;
    int dispatching_ = 0;
};

// The per-frame ("enterFrame") listeners; dispatched in frame step 4.
using FrameListeners = CallbackList<>;

}  // namespace engine
