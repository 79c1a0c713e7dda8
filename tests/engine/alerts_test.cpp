/*
 * Drives modal alerts by touch, key and direct call on a bare stage, and checks both what they
 * draw in the overlay and which choice they report. The fixture's alert appends each choice to a
 * list, so a test can tell silence from one answer or several. Drawn parts are looked up by name
 * and pressed at the centre of their bounds, which keeps the tests free of the layout's exact
 * figures. Buttons count from 1, and an answer by touch or key needs a press and a release that
 * belong together.
 */
#include "engine/alerts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/stage.h"

namespace engine {
namespace {

// Searches depth first and tests an object before its children, so a group wins over anything of
// the same name inside it. Null means that no live object has the name, which is how a test sees
// that a closed alert's panel is gone.
DisplayObject* findNamed(DisplayObject& object, const std::string& name) {
    if (object.name() == name && !object.isRemoved()) return &object;
    if (auto* group = dynamic_cast<Group*>(&object)) {
        // Topmost first: the newest alert's objects win over older ones of the same name.
        for (int i = group->numChildren() - 1; i >= 0; --i) {
            if (DisplayObject* found = findNamed(*group->child(i), name)) return found;
        }
    }
    return nullptr;
}

class AlertsTest : public ::testing::Test {
  protected:
    int showExit(int focused = 1) {
        return alerts.show(
            "Tumblet :(", "Do you want to exit?", {"Yes", "No"},
            [this](int choice) {
                // Read inside the callback, because by the time the test looks the alert is closed
                // either way. It is true only if no other alert is open underneath.
                closedBeforeCallback = !alerts.isOpen();
                choices.push_back(choice);
            },
            focused);
    }
    void tap(std::string_view key, unsigned modifiers = 0) {
        alerts.handleKey(key, KeyPhase::down, modifiers);
        alerts.handleKey(key, KeyPhase::up, modifiers);
    }
    // A missing button is reported with EXPECT, since ASSERT can only leave a function that
    // returns void; the early return then avoids using the null pointer.
    Vec2 buttonCentre(int index) {
        DisplayObject* button = findNamed(stage.overlay(), "alertButton" + std::to_string(index));
        EXPECT_NE(button, nullptr);
        if (!button) return {};
        Bounds b = button->contentBounds();
        return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
    }
    void press(int id, TouchPhase phase, Vec2 p) { alerts.handleTouch(id, phase, p.x, p.y); }

    // Each of these three is built on the one before it, so their order matters: members are
    // constructed downwards and destroyed upwards.
    Clock clock;
    Stage stage{clock};
    Alerts alerts{stage};
    std::vector<int> choices;
    bool closedBeforeCallback = false;
};

TEST_F(AlertsTest, ShowsItsTextsAndButtons) {
    showExit();
    ASSERT_EQ(alerts.open().size(), 1u);
    EXPECT_EQ(alerts.open()[0].title, "Tumblet :(");
    EXPECT_EQ(alerts.open()[0].message, "Do you want to exit?");
    EXPECT_EQ(alerts.open()[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    auto* title = dynamic_cast<Text*>(findNamed(stage.overlay(), "alertTitle"));
    auto* label = dynamic_cast<Text*>(findNamed(stage.overlay(), "alertButtonText2"));
    // dynamic_cast turns null into null, so this catches a missing object as well as one that is
    // not a Text.
    ASSERT_TRUE(title && label);
    EXPECT_EQ(title->text(), "Tumblet :(");
    EXPECT_EQ(label->text(), "No");
    // The buttons sit side by side within the panel, which covers the middle of the screen.
    Vec2 yes = buttonCentre(1), no = buttonCentre(2);
    EXPECT_LT(yes.x, no.x);
    EXPECT_FLOAT_EQ(yes.y, no.y);
    Bounds panel = findNamed(stage.overlay(), "alertPanel")->contentBounds();
    EXPECT_TRUE(panel.contains(yes) && panel.contains(no));
    EXPECT_TRUE(panel.contains({270, 480}));
}

TEST_F(AlertsTest, ClickOnAButtonAnswersWithItsIndexAfterClosing) {
    for (int button : {1, 2}) {
        choices.clear();
        showExit();
        Vec2 p = buttonCentre(button);
        press(0, TouchPhase::began, p);
        EXPECT_TRUE(alerts.isOpen());
        press(0, TouchPhase::ended, p);
        EXPECT_EQ(choices, std::vector<int>{button});
        EXPECT_TRUE(closedBeforeCallback);
        EXPECT_FALSE(alerts.isOpen());
        EXPECT_EQ(findNamed(stage.overlay(), "alertPanel"), nullptr);
    }
}

// Every touch has an id of its own, so what one leaves behind cannot explain the result of the
// next.
TEST_F(AlertsTest, TouchesThatDoNotStayOnAButtonDoNotAnswer) {
    showExit();
    Vec2 yes = buttonCentre(1), no = buttonCentre(2);
    press(0, TouchPhase::began, yes);  // slides off onto the other button
    press(0, TouchPhase::ended, no);
    press(1, TouchPhase::began, {270, 100});  // on the dimmer, then onto a button
    press(1, TouchPhase::ended, yes);
    press(2, TouchPhase::began, yes);
    press(2, TouchPhase::cancelled, yes);
    press(3, TouchPhase::ended, yes);  // never began
    EXPECT_TRUE(choices.empty());
    EXPECT_TRUE(alerts.isOpen());
}

TEST_F(AlertsTest, KeysAnswerOnTheirReleaseOnlyWhenThePressWasSeen) {
    struct Case {
        std::string key;
        int expected;
    };
    // With the focus left on button 1 the confirming keys give 1, while back and Escape give the
    // last button, here 2.
    for (const Case& c : {Case{"Return", 1}, Case{"Keypad Enter", 1}, Case{"Space", 1},
                          Case{"back", 2}, Case{"Escape", 2}}) {
        choices.clear();
        showExit();
        // The release of a press that came before the alert (the back press that opened it).
        EXPECT_TRUE(alerts.handleKey(c.key, KeyPhase::up));
        EXPECT_TRUE(alerts.isOpen()) << c.key;
        EXPECT_TRUE(alerts.handleKey(c.key, KeyPhase::down));
        EXPECT_TRUE(alerts.isOpen()) << c.key;
        EXPECT_TRUE(alerts.handleKey(c.key, KeyPhase::up));
        EXPECT_EQ(choices, std::vector<int>{c.expected}) << c.key;
        EXPECT_FALSE(alerts.isOpen());
    }
}

// The keys' focus starts where the alert asks, the arrows and Tab move it round the buttons,
// Enter answers the focused one and Escape always the last.
TEST_F(AlertsTest, EnterAnswersTheFocusedButtonWhichTheArrowsAndTabMove) {
    struct Case {
        int focused;
        std::vector<std::pair<std::string, unsigned>> moves;
        std::string answer;
        int expected;
    };
    // The moves wrap both ways: Right from 2 gives 1, and Shift with Tab from 1 gives 2. Up then
    // Down goes 2, 1, 2. The last row has its focus on 1 to show that Escape ignores it.
    const Case cases[] = {
        {2, {}, "Return", 2},
        {2, {{"Left", 0}}, "Return", 1},
        {2, {{"Right", 0}}, "Space", 1},  // round from the last to the first
        {1, {{"Tab", 0}}, "Return", 2},
        {1, {{"Tab", kShift}}, "Return", 2},
        {2, {{"Up", 0}, {"Down", 0}}, "Return", 2},
        {1, {}, "Escape", 2},
    };
    for (const Case& c : cases) {
        choices.clear();
        showExit(c.focused);
        for (const auto& [key, modifiers] : c.moves) tap(key, modifiers);
        EXPECT_TRUE(alerts.isOpen());
        // The ring is drawn around the focused button.
        DisplayObject* ring = findNamed(stage.overlay(), "alertFocus");
        ASSERT_NE(ring, nullptr);
        tap(c.answer);
        EXPECT_EQ(choices, std::vector<int>{c.expected}) << c.focused << " " << c.answer;
    }
}

TEST_F(AlertsTest, TheRingSurroundsTheFocusedButton) {
    showExit(2);
    // The same pointer is read before and after the key, so the ring has to move while staying the
    // same object.
    DisplayObject* ring = findNamed(stage.overlay(), "alertFocus");
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->contentBounds().contains(buttonCentre(2)));
    EXPECT_FALSE(ring->contentBounds().contains(buttonCentre(1)));
    tap("Left");
    EXPECT_TRUE(ring->contentBounds().contains(buttonCentre(1)));
}

// Alerts makes no exception for volumeUp; it is the app that lets the volume keys past an open
// alert.
TEST_F(AlertsTest, OtherKeysAreSwallowedWithoutAnswering) {
    showExit();
    for (const char* key : {"volumeUp", "A", "P"}) {
        EXPECT_TRUE(alerts.handleKey(key, KeyPhase::down));
        EXPECT_TRUE(alerts.handleKey(key, KeyPhase::up));
    }
    EXPECT_TRUE(alerts.isOpen());
    EXPECT_TRUE(choices.empty());
}

TEST_F(AlertsTest, TheTopmostAnswersAndACallbackMayOpenAnother) {
    std::vector<std::string> log;
    alerts.show("first", "", {"A", "B"}, [&](int i) {
        log.push_back("first " + std::to_string(i));
        alerts.show("third", "", {"OK"},
                    [&](int j) { log.push_back("third " + std::to_string(j)); });
    });
    alerts.show("second", "", {"X", "Y", "Z"},
                [&](int i) { log.push_back("second " + std::to_string(i)); });
    ASSERT_EQ(alerts.open().size(), 2u);
    EXPECT_EQ(alerts.open().back().title, "second");

    // Three buttons are stacked; the third is the lowest.
    EXPECT_GT(buttonCentre(3).y, buttonCentre(1).y);
    Vec2 z = buttonCentre(3);
    press(0, TouchPhase::began, z);
    press(0, TouchPhase::ended, z);
    // Goes to "first", now the topmost. It has closed by the time its callback opens "third", so
    // the next answer finds that one alone.
    alerts.answer(2);
    ASSERT_EQ(alerts.open().size(), 1u);
    EXPECT_EQ(alerts.open()[0].title, "third");
    alerts.answer(1);
    EXPECT_EQ(log, (std::vector<std::string>{"second 3", "first 2", "third 1"}));
    EXPECT_FALSE(alerts.isOpen());
}

TEST_F(AlertsTest, AnswersOutOfRangeAndCancelsDoNotCallBack) {
    int id = showExit();
    // Two buttons make 1 and 2 valid, so 0 and 3 lie just outside on either side.
    alerts.answer(0);
    alerts.answer(3);
    EXPECT_TRUE(alerts.isOpen());
    alerts.cancel(id + 100);
    EXPECT_TRUE(alerts.isOpen());
    alerts.cancel(id);
    EXPECT_FALSE(alerts.isOpen());
    alerts.answer(1);  // nothing open
    EXPECT_TRUE(choices.empty());
    // False means that the input was not taken; with an alert open even unrelated keys give true.
    EXPECT_FALSE(alerts.handleTouch(0, TouchPhase::began, 270, 480));
    EXPECT_FALSE(alerts.handleKey("back", KeyPhase::down));
}

TEST_F(AlertsTest, DimmerCoversTheVisibleAreaAfterAResize) {
    showExit();
    // The scale becomes 1920 / 960 = 2, so 1200 pixels show 600 units around a content 540 wide
    // and the left edge moves to -30. A dimmer kept at the content's width would leave a strip
    // uncovered on each side.
    stage.setWindowSize(1200, 1920);
    alerts.relayout();
    Bounds dim = findNamed(stage.overlay(), "alertDimmer")->contentBounds();
    EXPECT_FLOAT_EQ(dim.xMin, stage.screenOriginX());
    EXPECT_FLOAT_EQ(dim.xMax, stage.screenOriginX() + stage.visibleWidth());
    EXPECT_FLOAT_EQ(dim.yMin, stage.screenOriginY());
}

}  // namespace
}  // namespace engine
