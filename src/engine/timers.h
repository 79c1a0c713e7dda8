// Timers and lists of listeners (the per-frame ones among them), and the handle that holds one.
//
// Lifetimes: starting a timer or adding a listener gives a Subscription, a move-only handle that
// cancels it when destroyed (or reset()). Whoever wants the callback keeps the handle as a member,
// so the callback can never outlive what it captures. release() lets it run on unowned (a one-shot
// timer that captures only what it owns).
//
// Re-entrancy: timers and listeners may be started, added, cancelled and removed from inside any
// callback, their own included, without crashing or skipping others. Resetting a handle from its
// own callback is safe; the callback finishes and is not called again. A handle must not outlive
// the service that gave it (the App destroys scenes before its services).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

using TimerId = int;

// What a Subscription cancels: a set of timers, a list of listeners.
class SubscriptionSource {
  public:
    virtual void unsubscribe(int id) = 0;
    virtual bool isSubscribed(int id) const = 0;

  protected:
    ~SubscriptionSource() = default;
};

class [[nodiscard]] Subscription {
  public:
    Subscription() = default;
    Subscription(SubscriptionSource& source, int id) : source_(&source), id_(id) {}
    ~Subscription() { reset(); }
    Subscription(Subscription&& other) noexcept
        : source_(std::exchange(other.source_, nullptr)), id_(std::exchange(other.id_, 0)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            source_ = std::exchange(other.source_, nullptr);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    // Cancels now; harmless when empty or when a one-shot timer has already fired.
    void reset() {
        if (source_) source_->unsubscribe(id_);
        source_ = nullptr;
        id_ = 0;
    }
    // Lets it run on without an owner; gives its id.
    int release() {
        source_ = nullptr;
        return std::exchange(id_, 0);
    }
    // Held and still running (a timer that has fired its last time is not).
    bool active() const { return source_ && source_->isSubscribed(id_); }
    explicit operator bool() const { return source_ != nullptr; }
    int id() const { return id_; }

  private:
    SubscriptionSource* source_ = nullptr;
    int id_ = 0;
};

using TimerHandle = Subscription;

struct TimerEvent {
    TimerId id = 0;
    int count = 0;  // how many times this timer has fired, this time included
};

class Timers final : public SubscriptionSource {
  public:
    // Fires `callback` every `periodMs` of game time, `repeat` times (0 = without end). The first
    // firing is due one period after now. Several due firings in one frame fire in due order
    // (ties in the order the timers were started). Periods under 1 ms count as 1 ms.
    TimerHandle start(double nowMs, double periodMs, int repeat,
                      std::function<void(const TimerEvent&)> callback);
    bool cancel(TimerId id);  // false when it was not running
    void pause(TimerId id, double nowMs);
    void resume(TimerId id, double nowMs);
    bool isRunning(TimerId id) const;  // started, neither cancelled nor done; paused counts
    // Frame step 3. A timer started by a callback here is not fired in the same call.
    void fireDue(double nowMs);
    size_t active() const;

    void unsubscribe(int id) override { cancel(id); }
    bool isSubscribed(int id) const override { return isRunning(id); }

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
class CallbackList final : public SubscriptionSource {
  public:
    using Callback = std::function<void(Args...)>;

    CallbackList() = default;
    CallbackList(const CallbackList&) = delete;  // handles point at it
    CallbackList& operator=(const CallbackList&) = delete;

    Subscription add(Callback listener) {
        entries_.push_back(Entry{nextId_, false, std::move(listener)});
        return Subscription(*this, nextId_++);
    }

    // Room for that many listeners, so that adding one while a run plays allocates nothing.
    void reserve(size_t listeners) { entries_.reserve(listeners); }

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

    void unsubscribe(int id) override { remove(id); }
    bool isSubscribed(int id) const override {
        return std::any_of(entries_.begin(), entries_.end(),
                           [id](const Entry& e) { return e.id == id && !e.removed; });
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
