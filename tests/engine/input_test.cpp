/*
 * Feeds made-up touches and keys to the input dispatcher and compares the order in which listeners
 * hear of them. A touch goes to the objects under its point from the top down, then to the
 * app-wide listeners, and stops at the first that claims it. Focus replaces that search for one
 * touch id, and a touch that ends near its start is followed by a tap, which has listeners of its
 * own. Most tests share the fixture's stage and log; listeners return true to claim.
 */
#include "engine/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/stage.h"

namespace engine {
namespace {

// Boxes on the stage whose listeners write what they got into one log.
class InputTest : public ::testing::Test {
  protected:
    // With the anchor at 0, 0 the position is the top-left corner: a box at x 200 that is 100 wide
    // covers 200 to 300. A box added later lies above the earlier ones. The stage holds the
    // object, so the pointer is good until it is removed and collected.
    Rect* box(const std::string& name, float x, float y, float w, float h) {
        Rect* r = stage.root().add<Rect>(w, h);
        r->setName(name);
        r->setAnchor(0, 0);
        r->setPosition(x, y);
        return r;
    }
    // A touch listener that logs "name:phase" and claims when told to.
    void listen(Rect* r, bool claims) {
        // An object has one touch listener: setting another replaces this one, as the modal view's
        // test does. Tap listeners are kept apart from it.
        r->setTouchListener([this, r, claims](const TouchEvent& e) {
            EXPECT_EQ(e.target, r);
            log.push_back(r->name() + ":" + toString(e.phase));
            return claims;
        });
    }
    void listenTap(Rect* r, bool claims) {
        r->setTapListener([this, r, claims](const TapEvent& e) {
            EXPECT_EQ(e.target, r);
            log.push_back(r->name() + ":tap");
            return claims;
        });
    }
    ListenerId listenApp(const std::string& name, bool claims) {
        // App-wide listeners belong to no object, so their events come with a null target.
        return input.addTouchListener([this, name, claims](const TouchEvent& e) {
            EXPECT_EQ(e.target, nullptr);
            log.push_back(name + ":" + toString(e.phase));
            return claims;
        });
    }

    // The order matters: the stage is built on the clock and the input on the stage, and they are
    // destroyed the other way round.
    Clock clock;
    Stage stage{clock};
    Input input{stage};
    std::vector<std::string> log;
};

TEST_F(InputTest, TouchGoesTopmostFirstThenDownThenAppWide) {
    struct Case {
        bool topClaims, bottomClaims, firstAppClaims;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, true, true, {"top:began"}},
        {false, true, true, {"top:began", "bottom:began"}},
        {false, false, true, {"top:began", "bottom:began", "app1:began"}},
        {false, false, false, {"top:began", "bottom:began", "app1:began", "app2:began"}},
    };
    for (const Case& c : cases) {
        // A stage and an input for each case, so that listeners of an earlier case can't add to
        // this one's list.
        Clock caseClock;
        Stage caseStage{caseClock};
        Input caseInput{caseStage};
        std::vector<std::string> got;
        auto make = [&](const std::string& name, bool claims) {
            Rect* r = caseStage.root().add<Rect>(100.f, 100.f);
            r->setAnchor(0, 0);
            r->setPosition(50, 50);
            r->setTouchListener([&got, name, claims](const TouchEvent& e) {
                got.push_back(name + ":" + toString(e.phase));
                return claims;
            });
        };
        // Added first and therefore beneath "top". Both boxes cover 50 to 150 each way, so the
        // touch at (100, 100) hits the two of them.
        make("bottom", c.bottomClaims);
        make("top", c.topClaims);
        caseInput.addTouchListener([&](const TouchEvent& e) {
            got.push_back(std::string("app1:") + toString(e.phase));
            return c.firstAppClaims;
        });
        caseInput.addTouchListener([&](const TouchEvent& e) {
            got.push_back(std::string("app2:") + toString(e.phase));
            return true;
        });
        caseInput.touch(0, TouchPhase::began, 100, 100);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(InputTest, ObjectsElsewhereAndWithoutListenersAreSkipped) {
    Rect* far = box("far", 300, 300, 50, 50);
    listen(far, true);
    box("plain", 0, 0, 200, 200);  // no listener: neither claims nor blocks
    Rect* under = box("under", 0, 0, 100, 100);
    // Added last, it would lie on top. Moving it to the back puts "plain" over it, so the touch
    // has to pass through an object without a listener.
    under->toBack();
    listen(under, true);
    input.touch(0, TouchPhase::began, 20, 20);
    EXPECT_EQ(log, (std::vector<std::string>{"under:began"}));
}

TEST_F(InputTest, WithoutFocusLaterPhasesAreHitTestedAgain) {
    Rect* left = box("left", 0, 0, 100, 100);
    Rect* right = box("right", 200, 0, 100, 100);
    listen(left, true);
    listen(right, true);
    listenApp("app", true);
    // The points hit "left", then "right", then the gap between them, where just the app-wide
    // listener is left. Claiming the began phase doesn't bind the later ones to "left".
    input.touch(0, TouchPhase::began, 50, 50);
    input.touch(0, TouchPhase::moved, 250, 50);
    input.touch(0, TouchPhase::moved, 150, 50);
    input.touch(0, TouchPhase::ended, 150, 50);
    EXPECT_EQ(log,
              (std::vector<std::string>{"left:began", "right:moved", "app:moved", "app:ended"}));
}

TEST_F(InputTest, FocusSendsEveryLaterPhaseToTheObjectAlone) {
    Rect* button = box("button", 0, 0, 100, 100);
    Rect* other = box("other", 200, 0, 100, 100);
    listen(other, true);
    listenApp("app", true);
    button->setTouchListener([&](const TouchEvent& e) {
        log.push_back(std::string("button:") + toString(e.phase));
        // Focus counts from the next phase on. This began event still travels as usual, and since
        // the button declines it, "app:began" follows in the log.
        if (e.phase == TouchPhase::began) input.setFocus(button, e.id);
        return false;  // even unclaimed, a focused touch goes nowhere else
    });
    input.touch(3, TouchPhase::began, 50, 50);
    EXPECT_EQ(input.focus(3), button);
    // This point lies over "other", which would claim it, and the next is outside both boxes. The
    // button gets both all the same.
    input.touch(3, TouchPhase::moved, 250, 50);
    input.touch(3, TouchPhase::ended, 600, 50);
    EXPECT_EQ(input.focus(3), nullptr);  // the touch is over
    // A new touch starts without focus.
    input.touch(3, TouchPhase::began, 250, 50);
    EXPECT_EQ(log, (std::vector<std::string>{"button:began", "app:began", "button:moved",
                                             "button:ended", "other:began"}));
}

TEST_F(InputTest, FocusOnARemovedObjectIsDropped) {
    Rect* button = box("button", 0, 0, 100, 100);
    listenApp("app", true);
    button->setTouchListener([&](const TouchEvent& e) {
        if (e.phase == TouchPhase::began) input.setFocus(button, e.id);
        log.push_back(std::string("button:") + toString(e.phase));
        return true;
    });
    input.touch(0, TouchPhase::began, 50, 50);
    button->removeSelf();
    // The input still has the button as the focus of touch 0. It is made to forget removed objects
    // before the stage collects them, after which the ended phase is dispatched like an unfocused
    // one.
    input.purgeRemoved();
    stage.collectGarbage();
    input.touch(0, TouchPhase::ended, 50, 50);
    EXPECT_EQ(log, (std::vector<std::string>{"button:began", "app:ended"}));
}

TEST_F(InputTest, TapNeedsTheTouchToStayWithinTheSlop) {
    struct Case {
        std::vector<Vec2> path;  // moves between began at (50, 50) and ended at the last point
        bool tapped;
    };
    const float slop = Input::kTapSlop;
    // The limit is inclusive: a move of exactly the slop is still a tap, and half a unit more is
    // not. The last case moves 3 across and 4 down, a distance of 5.
    const Case cases[] = {
        {{}, true},
        {{{50 + slop, 50}}, true},
        {{{50, 50 + slop + 0.5f}}, false},
        {{{80, 80}, {50, 50}}, false},  // wandered off and came back: a drag, not a tap
        {{{53, 54}}, true},
    };
    for (const Case& c : cases) {
        log.clear();
        Rect* target = box("target", 0, 0, 100, 100);
        listenTap(target, true);
        input.touch(0, TouchPhase::began, 50, 50);
        Vec2 last{50, 50};
        // Remembers the last point so that the touch is lifted where it was moved to. With an
        // empty path it ends at (50, 50), where it began.
        for (Vec2 p : c.path) input.touch(0, TouchPhase::moved, p.x, p.y), last = p;
        input.touch(0, TouchPhase::ended, last.x, last.y);
        EXPECT_EQ(log.size(), c.tapped ? 1u : 0u) << "path of " << c.path.size();
        // Each case makes a new box, so the old one is removed to leave a single target under the
        // point.
        target->removeSelf();
        stage.collectGarbage();
    }
}

TEST_F(InputTest, AnObjectClaimingTheTouchTakesItsTapFromWhatLiesBeneath) {
    Rect* button = box("button", 0, 0, 100, 100);
    Rect* modal = box("modal", 0, 0, 540, 960);  // a full-screen view over the button
    Rect* badge = box("badge", 0, 0, 40, 40);    // above the view, declining touches
    listenTap(button, true);
    listen(modal, true);
    listen(badge, false);
    listenTap(badge, false);
    // Replaces the listener set by listen() above, since this one also has to remove the view.
    modal->setTouchListener([this, modal](const TouchEvent& e) {
        log.push_back(std::string("modal:") + toString(e.phase));
        // The view is gone before the tap is dispatched, yet the button must not get it: who may
        // take the tap was settled when the view claimed the began phase. The badge keeps its tap
        // because it lies above the view, and although it declines, the tap goes no further down.
        if (e.phase == TouchPhase::ended) modal->removeSelf();  // closes on the release
        return true;
    });
    input.touch(0, TouchPhase::began, 20, 20);
    input.touch(0, TouchPhase::ended, 20, 20);
    EXPECT_EQ(log, (std::vector<std::string>{"badge:began", "modal:began", "badge:ended",
                                             "modal:ended", "badge:tap"}));
    // With the view gone, the button takes its taps again.
    log.clear();
    // (60, 60) is outside the 40 by 40 badge, so the button is the only box hit.
    input.touch(0, TouchPhase::began, 60, 60);
    input.touch(0, TouchPhase::ended, 60, 60);
    EXPECT_EQ(log, (std::vector<std::string>{"button:tap"}));
}

TEST_F(InputTest, TapGoesToCandidatesStillUnderThePointThenAppWide) {
    Rect* low = box("low", 0, 0, 100, 100);
    Rect* high = box("high", 0, 0, 100, 100);
    Rect* late = box("late", 0, 0, 100, 100);
    listenTap(low, true);
    listenTap(high, false);
    input.addTapListener([&](const TapEvent& e) {
        EXPECT_EQ(e.target, nullptr);
        log.push_back("app:tap");
        return true;
    });

    input.touch(0, TouchPhase::began, 50, 50);
    // "late" is the topmost box, but it had no tap listener when the touch began and so isn't a
    // candidate. "high" declines, "low" claims, and the app-wide listener hears nothing.
    listenTap(late, true);  // was not under the touch when it began
    input.touch(0, TouchPhase::ended, 50, 50);
    EXPECT_EQ(log, (std::vector<std::string>{"high:tap", "low:tap"}));

    // The object moved away from the point, or was removed, before the touch ended.
    log.clear();
    input.touch(0, TouchPhase::began, 50, 50);
    // "low" now covers 300 to 400 and the other two are removed, so no candidate is left under
    // (50, 50) and the tap goes app-wide.
    low->setX(300);
    high->removeSelf();
    late->removeSelf();
    input.purgeRemoved();
    input.touch(0, TouchPhase::ended, 50, 50);
    EXPECT_EQ(log, (std::vector<std::string>{"app:tap"}));

    // Cancelled touches are no taps.
    log.clear();
    // "low" lies here since its move and would take a tap. After a cancelled phase neither it nor
    // the app-wide listener gets one.
    input.touch(0, TouchPhase::began, 350, 50);
    input.touch(0, TouchPhase::cancelled, 350, 50);
    EXPECT_TRUE(log.empty());
}

TEST_F(InputTest, KeysGoInOrderUntilConsumed) {
    std::vector<std::string> got;
    auto keyListener = [&](std::string name, bool consumes) {
        return input.addKeyListener([&got, name, consumes](const KeyEvent& e) {
            got.push_back(name + ":" + std::string(e.name) + ":" + toString(e.phase));
            return consumes;
        });
    };
    EXPECT_FALSE(input.key("back", KeyPhase::down));  // nobody listens
    keyListener("first", false);
    keyListener("second", true);
    keyListener("third", true);
    // "second" consumes the key, so "third" is not asked. key() returns whether some listener
    // consumed it.
    EXPECT_TRUE(input.key("back", KeyPhase::up));
    EXPECT_EQ(got, (std::vector<std::string>{"first:back:up", "second:back:up"}));
}

TEST_F(InputTest, AModalViewAskingFirstSeesKeysBeforeEarlierListeners) {
    std::vector<std::string> got;
    // Makes key listeners that write to the local list. The name hides the fixture's log within
    // this test.
    auto log = [&got](std::string name, bool consumes) {
        return [&got, name, consumes](const KeyEvent&) {
            got.push_back(name);
            return consumes;
        };
    };
    input.addKeyListener(log("game", true));
    // The second argument puts the listener ahead of those already there. Without it "game", added
    // earlier, would consume the key first.
    const ListenerId view = input.addKeyListener(log("view", true), true);
    EXPECT_TRUE(input.key("back", KeyPhase::up));
    input.removeListener(view);
    EXPECT_TRUE(input.key("back", KeyPhase::up));
    EXPECT_EQ(got, (std::vector<std::string>{"view", "game"}));
}

TEST_F(InputTest, KeyNotConsumedReportsFalse) {
    input.addKeyListener([](const KeyEvent& e) { return e.name == "back"; });
    EXPECT_FALSE(input.key("volumeUp", KeyPhase::down));
    EXPECT_TRUE(input.key("back", KeyPhase::down));
}

TEST_F(InputTest, ListenersAddedAndRemovedDuringDispatch) {
    // Ids are known only once addTouchListener() has returned, so the first listener captures
    // these variables by reference and reads them when it runs.
    ListenerId second = 0, self = 0;
    self = input.addTouchListener([&](const TouchEvent&) {
        log.push_back("first");
        input.removeListener(self);
        // A removal takes effect within the running dispatch: "second" is next in line but isn't
        // called. An addition waits for the next event, so "added" shows up first in the ended
        // phase, after "third".
        input.removeListener(second);
        input.addTouchListener([&](const TouchEvent&) {
            log.push_back("added");
            return false;
        });
        return false;
    });
    second = input.addTouchListener([&](const TouchEvent&) {
        log.push_back("second");
        return false;
    });
    input.addTouchListener([&](const TouchEvent&) {
        log.push_back("third");
        return false;
    });
    input.touch(0, TouchPhase::began, 10, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "third"}));
    log.clear();
    input.touch(0, TouchPhase::ended, 10, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"third", "added"}));
}

TEST_F(InputTest, ObjectRemovedByAnotherListenerIsNotCalled) {
    Rect* under = box("under", 0, 0, 100, 100);
    Rect* top = box("top", 0, 0, 100, 100);
    listen(under, true);
    top->setTouchListener([&](const TouchEvent&) {
        log.push_back("top");
        // "under" was hit by this touch too and would have claimed it. Once removed it is passed
        // over, and the touch goes on to the app-wide listener.
        under->removeSelf();
        return false;
    });
    listenApp("app", true);
    input.touch(0, TouchPhase::began, 50, 50);
    EXPECT_EQ(log, (std::vector<std::string>{"top", "app:began"}));
}

TEST_F(InputTest, CancelAllEndsEveryTouchWhereItWas) {
    std::vector<std::string> got;
    input.addTouchListener([&](const TouchEvent& e) {
        if (e.phase == TouchPhase::cancelled) {
            got.push_back(std::to_string(e.id) + "@" + std::to_string(int(e.x)) + "," +
                          std::to_string(int(e.y)));
        }
        return true;
    });
    input.touch(0, TouchPhase::began, 10, 10);
    input.touch(0, TouchPhase::moved, 20, 30);
    input.touch(2, TouchPhase::began, 100, 100);
    // This touch is over before cancelAll(), so it gets no cancelled phase. The other two are
    // cancelled at their last known points: touch 0 at (20, 30), where it was moved, not at (10,
    // 10).
    input.touch(5, TouchPhase::began, 7, 7);
    input.touch(5, TouchPhase::ended, 7, 7);
    input.cancelAll();
    EXPECT_EQ(got, (std::vector<std::string>{"0@20,30", "2@100,100"}));
    EXPECT_FALSE(input.isTouching(0));
    EXPECT_FALSE(input.isTouching(2));
    got.clear();
    // Nothing is left to cancel, so a second call sends no events.
    input.cancelAll();
    EXPECT_TRUE(got.empty());
}

TEST_F(InputTest, EventCarriesWhereTheTouchBegan) {
    std::vector<Vec2> starts;
    input.addTouchListener([&](const TouchEvent& e) {
        starts.push_back({e.xStart, e.yStart});
        return true;
    });
    input.touch(1, TouchPhase::began, 10, 20);
    input.touch(1, TouchPhase::moved, 30, 40);
    input.touch(1, TouchPhase::ended, 50, 60);
    ASSERT_EQ(starts.size(), 3u);
    // The start stays at (10, 20) through all three phases, however far the touch has moved.
    for (Vec2 s : starts) EXPECT_EQ((std::pair{s.x, s.y}), (std::pair{10.f, 20.f}));
}

}  // namespace
}  // namespace engine
