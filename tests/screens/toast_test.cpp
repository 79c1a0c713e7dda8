/*
 * Checks the toast's look, its timing and its removal on a headless app whose clock advances only
 * by running frames. A toast is put on the stage's root, fades in over 250 ms, and fades out over
 * the same time once its lifetime ends or it is destroyed. Times are measured from the moment of
 * creation. Once a toast should be gone, the tests count the root's children and leave the old
 * pointer alone.
 */
#include "screens/toast.h"

#include <gtest/gtest.h>

#include "screens/screen_app.h"

namespace {

using screens::Toast;

struct ToastFixture : ::testing::Test {
    screens_test::ScreenApp s;
    void SetUp() override { ASSERT_TRUE(s.ok); }
    // The lifetime is in milliseconds; without one the toast stays until destroy is called.
    Toast* make(std::optional<double> lifetime) {
        return Toast::show(s.app, s.assets, "Login Failed", lifetime);
    }
    // The root is asked first, so the toast itself is read only while the root still holds it.
    bool onStage(const Toast* toast) {
        return s.app.stage().root().indexOf(toast) >= 0 && !toast->isRemoved();
    }
};

TEST_F(ToastFixture, IsABlackWrappedTextOnItsBackgroundNearTheBottom) {
    Toast* toast = make(std::nullopt);
    EXPECT_FLOAT_EQ(toast->x(), 270);
    EXPECT_FLOAT_EQ(toast->y(), 864);
    ASSERT_EQ(toast->numChildren(), 2);
    const auto* background = dynamic_cast<engine::Image*>(toast->child(0));
    ASSERT_NE(background, nullptr) << "the background lies behind the text";
    EXPECT_FLOAT_EQ(background->width(), 422);
    EXPECT_FLOAT_EQ(background->height(), 80);
    EXPECT_FLOAT_EQ(background->alpha(), 0.9f);
    const engine::Text* text = toast->text();
    ASSERT_EQ(toast->child(1), text);
    EXPECT_EQ(text->text(), "Login Failed");
    EXPECT_EQ(text->options().fontSize, 24);
    EXPECT_TRUE(text->options().bold);
    EXPECT_EQ(text->options().wrapWidth, 380);
    EXPECT_EQ(text->options().align, engine::TextAlign::center);
    EXPECT_EQ(text->options().color.r + text->options().color.g + text->options().color.b, 0);
    // Both children sit at the group's origin, so moving the toast moves text and bubble together.
    for (const engine::DisplayObject* child : {toast->child(0), toast->child(1)}) {
        EXPECT_EQ(child->x(), 0);
        EXPECT_EQ(child->y(), 0);
    }
}

// A message of several lines gets a bubble tall enough to hold it with the bubble's margins; a
// short one keeps the 80-unit bubble.
TEST_F(ToastFixture, TheBubbleGrowsToHoldItsText) {
    for (const char* message : {"Login Failed",
                                "You need to login with Facebook Account to "
                                "Upload Data.",
                                "A message long enough to need four lines of the toast's own "
                                "text, wrapped at its width, and a little more than that."}) {
        SCOPED_TRACE(message);
        Toast* toast = Toast::show(s.app, s.assets, message, std::nullopt);
        const engine::Bounds text = toast->text()->contentBounds();
        const engine::Bounds bubble = toast->child(0)->contentBounds();
        // The margin is 20 units above and below, which leaves 40 units for text in the 80-unit
        // bubble.
        EXPECT_GE(text.yMin, bubble.yMin + 20);
        EXPECT_LE(text.yMax, bubble.yMax - 20);
        EXPECT_GE(text.xMin, bubble.xMin);
        EXPECT_LE(text.xMax, bubble.xMax);
        EXPECT_GE(bubble.yMax - bubble.yMin, 80);
        // Text under 30 units high counts as one line, and then the bubble must be exactly 80, not
        // merely at least that.
        if (text.yMax - text.yMin < 30) {
            EXPECT_FLOAT_EQ(toast->child(0)->height(), 80);
        }
        toast->removeSelf();
    }
}

TEST_F(ToastFixture, WithALifetimeFadesInShowsAndFadesOutByItself) {
    const double made = s.app.nowMs();
    Toast* toast = make(3000);
    EXPECT_EQ(toast->alpha(), 0);
    s.runUntil(made + 125);
    // The tolerance allows for whole frames: at about 33 ms each, the first frame past 125 ms is
    // at 133 ms, where a linear fade has reached 0.53.
    EXPECT_NEAR(toast->alpha(), 0.5, 0.07) << "half way into the fade-in";
    for (double at : {250.0, 1000.0, 2999.0}) {
        s.runUntil(made + at);
        EXPECT_FLOAT_EQ(toast->alpha(), 1) << at;
    }
    s.runUntil(made + 3125);
    EXPECT_NEAR(toast->alpha(), 0.5, 0.07) << "half way out";
    EXPECT_TRUE(onStage(toast));
    s.runUntil(made + 3250);
    EXPECT_EQ(s.app.stage().root().numChildren(), 0) << "gone 250 ms after its lifetime";
}

TEST_F(ToastFixture, WithoutALifetimeStaysUntilDestroyedAndADestroyDuringTheFadeInFadesFromThere) {
    Toast* toast = make(std::nullopt);
    s.runUntil(60'000);
    EXPECT_TRUE(onStage(toast));
    EXPECT_FLOAT_EQ(toast->alpha(), 1);
    toast->destroy();
    toast->destroy();  // once is enough
    s.runUntil(60'000 + 250 + 1);
    EXPECT_EQ(s.app.stage().root().numChildren(), 0);

    Toast* early = make(5000);
    // 100 of 250 ms gives about 0.4, inside the bounds checked below. A fade-in still running
    // would be higher one frame later, so a lower value shows that it stopped.
    s.runFrames(3);  // 100 ms into its fade-in
    const float reached = early->alpha();
    EXPECT_GT(reached, 0.2f);
    EXPECT_LT(reached, 0.6f);
    early->destroy();
    s.runFrames(1);
    EXPECT_LT(early->alpha(), reached) << "the fade-in is cancelled, the fade-out starts there";
    s.runUntil(s.app.nowMs() + 300);
    EXPECT_EQ(s.app.stage().root().numChildren(), 0);
    s.runUntil(s.app.nowMs() + 6000);  // its lifetime passes with nothing left to do
}

TEST_F(ToastFixture, TwoToastsOverlapAtOnePlaceTheLaterOnTop) {
    Toast* first = make(3000);
    s.runFrames(2);
    Toast* second = make(3000);
    EXPECT_EQ(first->x(), second->x());
    EXPECT_EQ(first->y(), second->y());
    engine::Group& root = s.app.stage().root();
    EXPECT_LT(root.indexOf(first), root.indexOf(second));
    // The first toast is two frames, about 67 ms, older. Here it is about 2967 ms old and still
    // shown; 200 ms later it is past 3000 and fading, while the second, at 3100, has not yet
    // finished its own fade.
    s.runUntil(s.app.nowMs() + 3000 - 100);
    EXPECT_FALSE(first->fadingOut());
    s.runUntil(s.app.nowMs() + 200);
    EXPECT_TRUE(first->fadingOut());
    EXPECT_TRUE(onStage(second));
}

// The clock runs past the 1000 ms lifetime after the toast has gone, so the end of that lifetime
// must do nothing.
TEST_F(ToastFixture, AToastRemovedWithItsStageBeforeItsLifetimeEndsIsForgotten) {
    Toast* toast = make(1000);
    toast->removeSelf();
    s.runUntil(2000);
    EXPECT_EQ(s.app.stage().root().numChildren(), 0);
}

}  // namespace
