// Timers and per-frame listeners. Both may be added, removed and cancelled from inside their own
// callbacks (and each other's) without crashing or skipping others.
#pragma once

#include <cstdint>
#include <functional>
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

// The per-frame ("enterFrame") listeners, called in the order they were added.
class FrameListeners {
  public:
    int add(std::function<void()> listener);
    void remove(int id);  // safe during dispatch: a removed listener is not called again
    void dispatch();      // frame step 4
    size_t size() const;

  private:
    struct Entry {
        int id = 0;
        bool removed = false;
        std::function<void()> listener;
    };
    std::vector<Entry> entries_;
    int nextId_ = 1;
    int dispatching_ = 0;
};

}  // namespace engine
