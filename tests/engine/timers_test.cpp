#include "engine/timers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/clock.h"

namespace engine {
namespace {

// Runs fireDue over `frames` frames of the 30 fps clock.
void runFrames(Timers& timers, Clock& clock, int frames) {
    for (int i = 0; i < frames; ++i) {
        clock.advance();
        timers.fireDue(clock.nowMs());
    }
}

TEST(Timers, FiresAsOftenAsThePeriodSaysOverFrames) {
    struct Case {
        double periodMs;
        int repeat;
        int frames;
        int fired;
    };
    const Case cases[] = {
        {25, 0, 30, 40},    // once or twice a frame, 40 per second
        {25, 0, 1, 1},      // 25 <= 33.3
        {25, 0, 2, 2},      // 50 <= 66.7 < 75
        {1, 1, 1, 1},       // a 1 ms timer fires in the next frame
        {1, 0, 1, 33},      // and an endless one catches up on every millisecond
        {50, 0, 300, 200},  // ten seconds
        {1000, 0, 29, 0},   // not before its period
        {1000, 0, 30, 1},   // exactly at it, despite the frame sum's rounding
        {25, 3, 30, 3},     // a repeat count stops it
        {0, 1, 1, 1},       // no period still waits for the next frame
    };
    for (const Case& c : cases) {
        Timers timers;
        Clock clock;
        int fired = 0;
        TimerHandle timer =
            timers.start(clock.nowMs(), c.periodMs, c.repeat, [&](const TimerEvent&) { ++fired; });
        runFrames(timers, clock, c.frames);
        EXPECT_EQ(fired, c.fired) << "period " << c.periodMs << " repeat " << c.repeat << " frames "
                                  << c.frames;
    }
}

TEST(Timers, FiresEveryDueFiringInDueOrderTiesByCreation) {
    Timers timers;
    std::vector<std::string> log;
    TimerHandle a = timers.start(0, 30, 0, [&](const TimerEvent& e) {
        log.push_back(std::string("a").append(std::to_string(e.count)));
    });
    TimerHandle b = timers.start(0, 20, 0, [&](const TimerEvent& e) {
        log.push_back(std::string("b").append(std::to_string(e.count)));
    });
    timers.fireDue(65);
    // a: 30, 60; b: 20, 40, 60 - at 60 the older timer goes first.
    EXPECT_EQ(log, (std::vector<std::string>{"b1", "a1", "b2", "a2", "b3"}));
}

TEST(Timers, RepeatCountEndsTheTimer) {
    Timers timers;
    std::vector<int> counts;
    TimerHandle timer =
        timers.start(0, 10, 3, [&](const TimerEvent& e) { counts.push_back(e.count); });
    timers.fireDue(100);
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(timers.isRunning(timer.id()));
    EXPECT_FALSE(timer.active());
    EXPECT_FALSE(timers.cancel(timer.id()));
    EXPECT_EQ(timers.active(), 0u);
}

TEST(Timers, CallbackMayCancelItselfAndOthers) {
    Timers timers;
    std::vector<std::string> log;
    TimerHandle self, later;
    self = timers.start(0, 10, 0, [&](const TimerEvent&) {
        log.push_back("self");
        EXPECT_TRUE(self.active());
        self.reset();
        EXPECT_TRUE(timers.cancel(later.id()));
    });
    later = timers.start(0, 15, 0, [&](const TimerEvent&) { log.push_back("later"); });
    TimerHandle other = timers.start(0, 20, 1, [&](const TimerEvent&) { log.push_back("other"); });
    timers.fireDue(100);
    EXPECT_EQ(log, (std::vector<std::string>{"self", "other"}));
    EXPECT_EQ(timers.active(), 0u);
}

TEST(Timers, TimerStartedDuringFireDueWaitsForTheNextCall) {
    Timers timers;
    std::vector<std::string> log;
    std::vector<TimerHandle> started;
    TimerHandle first = timers.start(0, 10, 1, [&](const TimerEvent&) {
        log.push_back("first");
        // Enough starts to make the slot vector grow while this callback runs.
        for (int i = 0; i < 50; ++i)
            started.push_back(timers.start(10, 1, 1, [&, i](const TimerEvent&) {
                if (i == 0) log.push_back("started");
            }));
    });
    timers.fireDue(100);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    timers.fireDue(100);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "started"}));
    EXPECT_EQ(timers.active(), 0u);
}

TEST(Timers, CallbackThatCancelsItselfAndStartsAnotherReusesNothingItStillNeeds) {
    Timers timers;
    int outer = 0, inner = 0;
    TimerHandle timer, started;
    timer = timers.start(0, 10, 0, [&](const TimerEvent&) {
        ++outer;
        timer.reset();
        // This start may take the slot just freed; the running callback must not care.
        started = timers.start(10, 10, 1, [&](const TimerEvent&) { ++inner; });
    });
    timers.fireDue(10);
    timers.fireDue(20);
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 1);
}

TEST(Timers, PauseKeepsTheRemainingTime) {
    Timers timers;
    std::vector<double> at;
    double now = 0;
    TimerHandle timer = timers.start(0, 100, 0, [&](const TimerEvent&) { at.push_back(now); });
    const TimerId id = timer.id();
    auto fireAt = [&](double t) {
        now = t;
        timers.fireDue(t);
    };
    fireAt(40);
    timers.pause(id, 40);  // 60 ms left
    fireAt(400);
    EXPECT_TRUE(at.empty());
    EXPECT_TRUE(timers.isRunning(id));
    timers.resume(id, 500);
    fireAt(559);
    EXPECT_TRUE(at.empty());
    fireAt(560);
    fireAt(660);
    EXPECT_EQ(at, (std::vector<double>{560, 660}));
}

TEST(Timers, CancelAnswersWhetherItWasRunning) {
    Timers timers;
    const TimerId id = timers.start(0, 10, 0, [](const TimerEvent&) {}).release();
    timers.pause(id, 5);
    EXPECT_TRUE(timers.cancel(id));  // a paused timer is still running
    EXPECT_FALSE(timers.cancel(id));
    EXPECT_FALSE(timers.cancel(0));
    EXPECT_FALSE(timers.cancel(12345));
    timers.pause(id, 5);  // harmless on a timer that is gone
    timers.resume(id, 6);
    EXPECT_EQ(timers.active(), 0u);
}

TEST(Timers, IdsStayUniqueWhenSlotsAreReused) {
    Timers timers;
    const TimerId a = timers.start(0, 10, 0, [](const TimerEvent&) {}).id();  // cancelled here
    TimerHandle b = timers.start(0, 10, 0, [](const TimerEvent&) {});
    EXPECT_NE(a, b.id());
    EXPECT_FALSE(timers.cancel(a));  // the old id does not reach the new timer
    EXPECT_TRUE(timers.isRunning(b.id()));
}

TEST(FrameListeners, DispatchInOrderAddedWithChangesDuringDispatch) {
    FrameListeners listeners;
    std::vector<std::string> log;
    Subscription third, self;
    std::vector<Subscription> added;
    Subscription first = listeners.add([&] {
        log.push_back("first");
        third.reset();  // later in this dispatch: not called any more
        added.push_back(listeners.add([&] { log.push_back("added"); }));
    });
    self = listeners.add([&] {
        log.push_back("self");
        self.reset();
    });
    third = listeners.add([&] { log.push_back("third"); });
    Subscription last = listeners.add([&] { log.push_back("last"); });

    listeners.dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "self", "last"}));
    log.clear();
    listeners.dispatch();
    // "first" adds one more each frame; the one added last frame runs now, at the end.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "last", "added"}));
    EXPECT_EQ(listeners.size(), 4u);
}

TEST(FrameListeners, RemoveOutsideDispatch) {
    FrameListeners listeners;
    int calls = 0;
    Subscription listener = listeners.add([&] { ++calls; });
    const int id = listener.id();
    listener.reset();
    listener.reset();
    listeners.remove(id);
    listeners.dispatch();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(listeners.size(), 0u);
}

// The handle's own rules, the same for a timer and a listener: it cancels when it goes, a move
// hands the subscription on (and cancels what the target held), release() lets it run unowned.
TEST(Subscription, CancelsWhenDestroyedMovesAndReleases) {
    Timers timers;
    FrameListeners listeners;
    int ticks = 0, calls = 0;
    auto tick = [&](const TimerEvent&) { ++ticks; };
    auto call = [&] { ++calls; };
    auto step = [&](double now) {
        timers.fireDue(now);
        listeners.dispatch();
    };

    {
        TimerHandle timer = timers.start(0, 10, 0, tick);
        Subscription listener = listeners.add(call);
        step(10);
    }
    step(20);  // both went with their handles
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(timers.active(), 0u);
    EXPECT_EQ(listeners.size(), 0u);

    TimerHandle held = timers.start(20, 10, 0, tick);
    TimerHandle replaced = timers.start(20, 10, 0, tick);
    Subscription listener = listeners.add(call);
    Subscription moved = std::move(listener);
    EXPECT_FALSE(listener);
    EXPECT_FALSE(listener.active());
    EXPECT_TRUE(moved.active());
    replaced = std::move(held);  // the timer `replaced` held is cancelled
    EXPECT_FALSE(held);
    EXPECT_EQ(timers.active(), 1u);
    step(30);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(calls, 2);

    const int id = moved.release();
    EXPECT_FALSE(moved);
    { TimerHandle gone = std::move(replaced); }
    const TimerId unowned = timers.start(30, 10, 0, tick).release();
    step(40);
    EXPECT_EQ(ticks, 3);  // only the released timer
    EXPECT_EQ(calls, 3);  // the released listener runs on
    EXPECT_TRUE(timers.cancel(unowned));
    listeners.remove(id);
    EXPECT_EQ(listeners.size(), 0u);
}

}  // namespace
}  // namespace engine
