/*
 * Checks the easing curves as plain functions of time, then the transitions that use them to move
 * display objects. The curve tests call ease() directly and compare it with known values, mirrored
 * curves and its end points. The fixture's tests pass times in milliseconds by hand: to() or
 * from() gets the starting time, each step() the current one, and the rect's properties and a log
 * of callbacks are read in between. No test waits for real time, so progress can be worked out
 * exactly.
 */
#include "engine/transitions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/display.h"
#include "engine/stage.h"

namespace engine {
namespace {

// The linear curve and ten families of three, 31 in all. The list is kept by hand, so a new curve
// gets the end point check only once it is added here.
constexpr Easing kAll[] = {
    Easing::linear,       Easing::inQuad,     Easing::outQuad,     Easing::inOutQuad,
    Easing::inCubic,      Easing::outCubic,   Easing::inOutCubic,  Easing::inQuart,
    Easing::outQuart,     Easing::inOutQuart, Easing::inQuint,     Easing::outQuint,
    Easing::inOutQuint,   Easing::inSine,     Easing::outSine,     Easing::inOutSine,
    Easing::inExpo,       Easing::outExpo,    Easing::inOutExpo,   Easing::inCirc,
    Easing::outCirc,      Easing::inOutCirc,  Easing::inElastic,   Easing::outElastic,
    Easing::inOutElastic, Easing::inBack,     Easing::outBack,     Easing::inOutBack,
    Easing::inBounce,     Easing::outBounce,  Easing::inOutBounce,
};

// Equality is exact here, without the tolerance of the other curve tests, so a finished curve
// leaves no rounding error beside its target. Times outside 0 to 1 are held to the nearer end.
TEST(Easing, EndPointsAreExactForEveryCurve) {
    for (Easing e : kAll) {
        EXPECT_EQ(ease(e, 0), 0.0) << static_cast<int>(e);
        EXPECT_EQ(ease(e, 1), 1.0) << static_cast<int>(e);
        EXPECT_EQ(ease(e, -0.5), 0.0) << static_cast<int>(e);
        EXPECT_EQ(ease(e, 1.5), 1.0) << static_cast<int>(e);
    }
}

TEST(Easing, KnownValuesOfTheInCurves) {
    struct Case {
        Easing easing;
        double t, value;
    };
    // inExpo at 0.5 is 2^(10 * (0.5 - 1)) = 2^-5 = 0.03125. inBounce is the mirror of outBounce: 1
    // - (7.5625 * (0.5 - 1.5 / 2.75)^2 + 0.75) = 0.234375. For inElastic at 0.5 the sine factor is
    // 0.5, which gives -2^-5 * 0.5 = -0.015625.
    const Case cases[] = {
        {Easing::linear, 0.3, 0.3},
        {Easing::inQuad, 0.5, 0.25},
        {Easing::inCubic, 0.5, 0.125},
        {Easing::inQuart, 0.5, 0.0625},
        {Easing::inQuint, 0.5, 0.03125},
        {Easing::inSine, 0.5, 1 - std::sqrt(0.5)},
        {Easing::inExpo, 0.5, 0.03125},
        {Easing::inCirc, 0.5, 1 - std::sqrt(0.75)},
        {Easing::inBack, 0.5, 0.25 * (2.70158 * 0.5 - 1.70158)},  // dips below 0
        {Easing::inBounce, 0.5, 0.234375},
        {Easing::outBounce, 1 / 2.75, 1},  // the first bounce lands exactly
        {Easing::inElastic, 0.5, -0.015625},
        {Easing::inElastic, 0.7,
         -std::pow(2, -3) * std::sin((-0.3 - 0.075) * 2 * std::numbers::pi / 0.3)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ease(c.easing, c.t), c.value, 1e-9) << static_cast<int>(c.easing) << " " << c.t;
}

TEST(Easing, OutCurvesMirrorInCurvesAndInOutJoinsThem) {
    struct Family {
        Easing in, out, inOut;
        bool inOutFromIn;  // back and elastic stretch their constants for the two-sided curve
    };
    const Family families[] = {
        {Easing::inQuad, Easing::outQuad, Easing::inOutQuad, true},
        {Easing::inCubic, Easing::outCubic, Easing::inOutCubic, true},
        {Easing::inQuart, Easing::outQuart, Easing::inOutQuart, true},
        {Easing::inQuint, Easing::outQuint, Easing::inOutQuint, true},
        {Easing::inSine, Easing::outSine, Easing::inOutSine, true},
        {Easing::inExpo, Easing::outExpo, Easing::inOutExpo, true},
        {Easing::inCirc, Easing::outCirc, Easing::inOutCirc, true},
        {Easing::inElastic, Easing::outElastic, Easing::inOutElastic, false},
        {Easing::inBack, Easing::outBack, Easing::inOutBack, false},
        {Easing::inBounce, Easing::outBounce, Easing::inOutBounce, true},
    };
    for (const Family& f : families) {
        // Ten samples, 0.05 to 0.95. They pass around 0.5 without hitting it, so the middle has
        // its own check after the loop.
        for (double t = 0.05; t < 1; t += 0.1) {
            // For the quad family at 0.25 this reads 1 - 0.75^2 = 0.4375.
            EXPECT_NEAR(ease(f.out, t), 1 - ease(f.in, 1 - t), 1e-9) << static_cast<int>(f.out);
            // Every two-sided curve is point-symmetric about its middle.
            EXPECT_NEAR(ease(f.inOut, t), 1 - ease(f.inOut, 1 - t), 1e-9)
                << static_cast<int>(f.inOut);
            // The first half of such a curve is the in curve at half size: inOutQuad at 0.25 is
            // 0.5^2 / 2 = 0.125. The second half then follows from the symmetry checked above.
            if (f.inOutFromIn && t < 0.5) {
                EXPECT_NEAR(ease(f.inOut, t), ease(f.in, 2 * t) / 2, 1e-9)
                    << static_cast<int>(f.inOut);
            }
        }
        EXPECT_NEAR(ease(f.inOut, 0.5), 0.5, 1e-9) << static_cast<int>(f.inOut);
    }
}

TEST(Easing, BackAndElasticOvershoot) {
    double highestBack = 0, lowestElastic = 0;
    // Sampling in steps of 0.01 finds the extremes closely enough for these limits. By the formula
    // in the table above, inElastic at 0.85 is about -0.354, far below the -0.1 asked for.
    for (double t = 0; t <= 1; t += 0.01) {
        highestBack = std::max(highestBack, ease(Easing::outBack, t));
        lowestElastic = std::min(lowestElastic, ease(Easing::inElastic, t));
    }
    EXPECT_NEAR(highestBack, 1.1, 0.01);  // s = 1.70158 gives a 10% overshoot
    EXPECT_LT(lowestElastic, -0.1);
}

// Members are built in the order declared, so the clock exists when the stage takes it. They go in
// reverse order, the transitions before the stage that the rects were added to.
class TransitionsTest : public ::testing::Test {
  protected:
    Rect& newRect() { return *stage.root().add<Rect>(10.0f, 10.0f); }

    Clock clock;
    Stage stage{clock};
    Transitions transitions;
    std::vector<std::string> log;
};

// Without an easing set, progress is linear: at 250 of 1000 ms x is 10 + 100 * 0.25 = 35 and alpha
// 1 - 0.25 = 0.75. onStart sees the object before it has moved, onComplete sees it at its target,
// and the extra step at 1100 must not call either again.
TEST_F(TransitionsTest, MovesFromStartValuesWithCallbacksInOrder) {
    Rect& rect = newRect();
    rect.setX(10);
    TransitionParams p;
    p.x = 110;
    p.alpha = 0;
    p.timeMs = 1000;
    p.onStart = [&](DisplayObject& o) { log.push_back("start x=" + std::to_string(int(o.x()))); };
    p.onComplete = [&](DisplayObject& o) {
        log.push_back("complete x=" + std::to_string(int(o.x())));
    };
    transitions.to(0, rect, std::move(p));
    EXPECT_EQ(transitions.active(), 1u);

    transitions.step(0);
    EXPECT_FLOAT_EQ(rect.x(), 10);
    transitions.step(250);
    EXPECT_FLOAT_EQ(rect.x(), 35);
    EXPECT_FLOAT_EQ(rect.alpha(), 0.75f);
    transitions.step(1000);
    EXPECT_FLOAT_EQ(rect.x(), 110);
    EXPECT_FLOAT_EQ(rect.alpha(), 0);
    transitions.step(1100);
    EXPECT_EQ(log, (std::vector<std::string>{"start x=10", "complete x=110"}));
    EXPECT_EQ(transitions.active(), 0u);
}

// The start value is read at the step that begins the movement, not in to(). At 550, half of the
// 100 ms has passed, so y is 50 + (100 - 50) / 2 = 75; had y been captured as 0 in to(), it would
// be 50.
TEST_F(TransitionsTest, DelayedTransitionCapturesValuesWhenItStarts) {
    Rect& rect = newRect();
    TransitionParams p;
    p.y = 100;
    p.delayMs = 500;
    p.timeMs = 100;
    p.onStart = [&](DisplayObject&) { log.push_back("start"); };
    transitions.to(0, rect, std::move(p));
    transitions.step(400);
    EXPECT_TRUE(log.empty());
    rect.setY(50);  // moved by someone else during the delay
    transitions.step(500);
    EXPECT_EQ(log, (std::vector<std::string>{"start"}));
    EXPECT_FLOAT_EQ(rect.y(), 50);
    transitions.step(550);
    EXPECT_FLOAT_EQ(rect.y(), 75);
}

// At half time inQuad gives 0.25, so rotation is 100 * 0.25 = 25 and xScale, starting from 1, is 1
// + 2 * 0.25 = 1.5.
TEST_F(TransitionsTest, EasingShapesTheValues) {
    Rect& rect = newRect();
    TransitionParams p;
    p.rotation = 100;
    p.xScale = 3;
    p.timeMs = 1000;
    p.easing = Easing::inQuad;
    transitions.to(0, rect, std::move(p));
    transitions.step(0);
    transitions.step(500);
    EXPECT_FLOAT_EQ(rect.rotation(), 25);
    EXPECT_FLOAT_EQ(rect.xScale(), 1.5f);
    EXPECT_FLOAT_EQ(rect.yScale(), 1);  // not asked for: untouched
}

TEST_F(TransitionsTest, WidthAndHeightGoThroughTheObjectsSetters) {
    Rect& rect = newRect();
    TransitionParams p;
    p.width = 30;
    p.height = 50;
    p.timeMs = 100;
    transitions.to(0, rect, std::move(p));
    transitions.step(0);
    transitions.step(50);
    EXPECT_FLOAT_EQ(rect.width(), 20);
    EXPECT_FLOAT_EQ(rect.height(), 30);
}

// Here the given values are the start and the object's own values at the call are the target. The
// movement runs from 100 to 200. No step falls on 100, yet the one at 150 finds x halfway, so
// progress counts from the planned start and not from the first step after it.
TEST_F(TransitionsTest, FromShowsTheGivenValuesAndReturnsToTheCurrentOnes) {
    Rect& rect = newRect();
    rect.setAlpha(0.8f);
    rect.setX(200);
    TransitionParams p;
    p.alpha = 0;
    p.x = 0;
    p.timeMs = 100;
    p.delayMs = 100;
    transitions.from(0, rect, std::move(p));
    EXPECT_FLOAT_EQ(rect.alpha(), 0);  // at once, through the delay
    transitions.step(50);
    EXPECT_FLOAT_EQ(rect.alpha(), 0);
    transitions.step(150);
    EXPECT_FLOAT_EQ(rect.x(), 100);
    transitions.step(200);
    EXPECT_FLOAT_EQ(rect.alpha(), 0.8f);
    EXPECT_FLOAT_EQ(rect.x(), 200);
}

// Elapsed time over duration would be 0 / 0 here, so a zero duration has to count as finished at
// once, with the target applied and onComplete called in the same step.
TEST_F(TransitionsTest, ZeroTimeEndsOnTheFirstStep) {
    Rect& rect = newRect();
    TransitionParams p;
    p.x = 42;
    p.timeMs = 0;
    p.onComplete = [&](DisplayObject&) { log.push_back("complete"); };
    transitions.to(0, rect, std::move(p));
    transitions.step(0);
    EXPECT_FLOAT_EQ(rect.x(), 42);
    EXPECT_EQ(log, (std::vector<std::string>{"complete"}));
}

TEST_F(TransitionsTest, CancelStopsSilently) {
    Rect& rect = newRect();
    Rect& other = newRect();
    // Builds fresh parameters for each call, moving y or x to 100 over 100 ms.
    auto params = [&](bool vertical) {
        TransitionParams p;
        (vertical ? p.y : p.x) = 100;
        p.timeMs = 100;
        p.onComplete = [&](DisplayObject&) { log.push_back("complete"); };
        return p;
    };
    TransitionId id = transitions.to(0, rect, params(false));
    transitions.to(0, other, params(false));
    transitions.to(0, other, params(true));
    transitions.step(50);
    EXPECT_TRUE(transitions.cancel(id));
    // An id is good for one cancel; the second call finds nothing and says so.
    EXPECT_FALSE(transitions.cancel(id));
    transitions.cancelAll(other);
    // Well past the end at 100: the objects stay at 50, where the cancel found them, neither
    // finished nor put back.
    transitions.step(200);
    EXPECT_FLOAT_EQ(rect.x(), 50);
    EXPECT_FLOAT_EQ(other.x(), 50);
    EXPECT_FLOAT_EQ(other.y(), 50);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(transitions.active(), 0u);
}

TEST_F(TransitionsTest, RemovedObjectEndsSilently) {
    Rect& first = newRect();
    Rect& second = newRect();
    // Two neighbouring entries are removed together, so a purge that skipped the entry after each
    // one it drops would leave one behind.
    for (Rect* r : {&first, &second}) {
        TransitionParams p;
        p.x = 100;
        p.timeMs = 100;
        p.onStart = [&](DisplayObject&) { log.push_back("start"); };
        p.onComplete = [&](DisplayObject&) { log.push_back("complete"); };
        transitions.to(0, *r, std::move(p));
    }
    first.removeSelf();
    second.removeSelf();
    transitions.purgeRemoved();  // drops both
    EXPECT_EQ(transitions.active(), 0u);

    Rect& late = newRect();
    TransitionParams p;
    p.x = 100;
    p.onComplete = [&](DisplayObject&) { log.push_back("complete"); };
    transitions.to(0, late, std::move(p));
    transitions.step(10);
    // No time was set, so the default applies: x = 2 after 10 ms is 2% of the way to 100, a
    // duration of 500 ms. The step at 1000 would finish it if the object were still in place.
    late.removeSelf();
    transitions.step(1000);  // step skips it even before a purge
    EXPECT_FLOAT_EQ(late.x(), 2);
    EXPECT_TRUE(log.empty());
}

TEST_F(TransitionsTest, CallbacksMayStartAndCancelTransitions) {
    Rect& a = newRect();
    Rect& b = newRect();
    Rect& c = newRect();
    // Declared ahead of the callback that captures it by reference. It gets its value when b's
    // transition is started below, before any step can run the callback.
    TransitionId bId = 0;
    TransitionParams first;
    first.x = 10;
    first.timeMs = 100;
    first.onComplete = [&](DisplayObject& o) {
        log.push_back("a done");
        transitions.cancel(bId);  // later in this same step: not applied
        // A chain, and enough other starts to make the list grow while it is being stepped.
        TransitionParams next;
        next.y = 100;
        next.timeMs = 100;
        next.onComplete = [&](DisplayObject&) { log.push_back("chain done"); };
        transitions.to(100, o, std::move(next));
        // With the chain this makes 20 starts inside one callback, the number active() must report
        // after the step, since a has finished and b and c are cancelled.
        for (int i = 0; i < 19; ++i) {
            TransitionParams filler;
            filler.alpha = 0;
            transitions.to(100, newRect(), std::move(filler));
        }
    };
    transitions.to(0, a, std::move(first));
    TransitionParams second;
    second.x = 10;
    second.timeMs = 100;
    second.onComplete = [&](DisplayObject&) { log.push_back("b done"); };
    bId = transitions.to(0, b, std::move(second));
    TransitionParams third;
    third.x = 10;
    third.timeMs = 100;
    third.onStart = [&](DisplayObject& o) {
        log.push_back("c start");
        transitions.cancelAll(o);  // cancels itself from its own start callback
    };
    transitions.to(0, c, std::move(third));

    // All three end at 100 and are stepped in the order they were added. a finishes and cancels b
    // before its turn; c starts and is cancelled before its values are applied, so x stays 0
    // although its time is already up.
    transitions.step(100);
    EXPECT_EQ(log, (std::vector<std::string>{"a done", "c start"}));
    EXPECT_FLOAT_EQ(b.x(), 0);
    EXPECT_FLOAT_EQ(c.x(), 0);
    EXPECT_FLOAT_EQ(a.y(), 0);  // the chain starts with the next step
    EXPECT_EQ(transitions.active(), 20u);
    transitions.step(150);
    EXPECT_FLOAT_EQ(a.y(), 50);
    transitions.step(200);
    // The fillers have no callbacks and still run under the default duration, so the last entry
    // can only come from the chain.
    EXPECT_EQ(log.back(), "chain done");
    EXPECT_FLOAT_EQ(a.y(), 100);
}

}  // namespace
}  // namespace engine
