#include "engine/camera.h"

#include <gtest/gtest.h>

#include "engine/clock.h"
#include "engine/display.h"
#include "engine/physics.h"
#include "engine/stage.h"
#include "engine/timers.h"

namespace engine {
namespace {

class CameraTest : public ::testing::Test {
  protected:
    CameraTest() {
        view = stage.root().add<CameraView>(frames, 8);
        rock = stage.root().add<Rect>(10.0f, 10.0f);
        view->add(*rock, 1);
    }
    void frame() { frames.dispatch(); }

    // As in the App: the frame listeners outlive the stage that holds the view.
    Clock clock;
    FrameListeners frames;
    Stage stage{clock};
    CameraView* view = nullptr;
    DisplayObject* rock = nullptr;
};

TEST_F(CameraTest, LayerOneIsInFrontAndObjectsGoToTheFrontOrBackOfALayer) {
    ASSERT_EQ(view->layerCount(), 8);
    EXPECT_EQ(view->numChildren(), 8);
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(view->indexOf(&view->layer(n)), 8 - n) << n;

    Group& front = view->layer(1);
    DisplayObject* strip = stage.root().add<Rect>(5.0f, 5.0f);
    view->add(*strip, 1);
    DisplayObject* behind = stage.root().add<Rect>(5.0f, 5.0f);
    view->add(*behind, 1, true);
    EXPECT_EQ(front.indexOf(behind), 0);
    EXPECT_EQ(front.indexOf(rock), 1);
    EXPECT_EQ(front.indexOf(strip), 2);
    // Moving an object to another layer takes it out of the first.
    view->add(*rock, 3);
    EXPECT_EQ(front.indexOf(rock), -1);
    EXPECT_EQ(view->layer(3).indexOf(rock), 0);
}

TEST_F(CameraTest, ClosesAQuarterOfTheDistanceEachFrameAtDampingFour) {
    view->setDamping(4);
    rock->setPosition(1270, 80);  // wanted offset (-1000, 400)
    view->setFocus(rock);
    frame();
    EXPECT_FALSE(view->scrollX()) << "nothing moves before tracking starts";
    EXPECT_FLOAT_EQ(view->layer(1).x(), 0);

    view->track();
    const float expectedX[] = {-250, -437.5f, -578.125f, -683.59375f};
    const float expectedY[] = {100, 175, 231.25f, 273.4375f};
    for (int i = 0; i < 4; ++i) {
        frame();
        ASSERT_TRUE(view->scrollX());
        EXPECT_FLOAT_EQ(*view->scrollX(), expectedX[i]) << "frame " << i + 1;
        for (int n = 1; n <= 8; ++n) {
            EXPECT_FLOAT_EQ(view->layer(n).x(), expectedX[i]);
            EXPECT_FLOAT_EQ(view->layer(n).y(), expectedY[i]);
        }
    }
    // The rock, drawn through its layer, approaches the centre of the content area.
    EXPECT_NEAR(rock->localToContent({0, 0}).x, 270 + 1000 * 81.0f / 256, 1e-3);
}

TEST_F(CameraTest, FollowsTheObjectWhereItIsEachFrameAndAPointOnceGiven) {
    view->setDamping(2);
    rock->setPosition(370, 480);
    view->setFocus(rock);
    view->track();
    view->track();  // a second start changes nothing
    EXPECT_EQ(frames.size(), 1u);
    frame();
    EXPECT_FLOAT_EQ(*view->scrollX(), -50);
    rock->setX(470);  // wanted -200
    frame();
    EXPECT_FLOAT_EQ(*view->scrollX(), -125);

    view->setFocusPoint({270, 480});  // wanted 0; the rock no longer counts
    rock->setX(5000);
    frame();
    EXPECT_FLOAT_EQ(*view->scrollX(), -62.5f);
    frame();
    EXPECT_FLOAT_EQ(*view->scrollX(), -31.25f);
}

TEST_F(CameraTest, TheGameRuleFrameByFrame) {
    // Each frame after the launch: once the rock passes x = 270 the view follows it, holding
    // the starting height while the rock is below y = 480.
    view->setDamping(4);
    bool following = false;
    auto cameraRule = [&] {
        if (rock->x() > 270) following = true;
        if (!following) return;
        if (rock->y() > 480) {
            view->setFocusPoint({rock->x(), 480});
        } else {
            view->setFocus(rock);
            view->track();
        }
    };
    // The game's frame handler, ahead of the view's own listener.
    Subscription rule = frames.add(cameraRule);

    struct Step {
        float x, y;              // the rock this frame
        float scrollX, scrollY;  // the view after it
        bool scrolled;
    };
    const Step path[] = {
        {230, 646, 0, 0, false},      // on the launcher: the view shows the start as built
        {270, 600, 0, 0, false},      // not beyond 270 yet
        {310, 560, 0, 0, false},      // following, but below 480: a point, and no tracking yet
        {350, 440, 0, 0, false},      // above 480: follows the rock; tracking starts next frame
        {390, 470, -30, 2.5f, true},  // a quarter of (-120, 10)
        {430, 520, -62.5f, 1.875f, true},  // below again: the point (430, 480), wanted (-160, 0)
        {430, 520, -86.875f, 1.40625f, true},
    };
    int frameNo = 0;
    for (const Step& s : path) {
        ++frameNo;
        rock->setPosition(s.x, s.y);
        frame();
        EXPECT_EQ(view->scrollX().has_value(), s.scrolled) << "frame " << frameNo;
        EXPECT_FLOAT_EQ(view->layer(1).x(), s.scrollX) << "frame " << frameNo;
        EXPECT_FLOAT_EQ(view->layer(1).y(), s.scrollY) << "frame " << frameNo;
    }
}

TEST_F(CameraTest, KeepsAPointBetweenTwoScreenXsByTheLeastShift) {
    struct Case {
        float x;        // in the layers
        float scrollX;  // the view after it
    };
    // Shown between 60 and 480 on a view scrolled by -200 so far.
    const Case cases[] = {
        {400, -200},  // shown at 200: left alone
        {260, -200},  // shown at 60, on the edge
        {700, -220},  // shown at 500: back to 480
        {100, -40},   // then shown at -120: up to 60
    };
    view->setDamping(1);
    view->setFocusPoint({470, 480});
    view->track();
    frame();  // offset (-200, 0)
    for (const Case& c : cases) {
        view->keepXBetween(c.x, 60, 480);
        EXPECT_FLOAT_EQ(view->layer(1).x(), c.scrollX) << c.x;
        EXPECT_FLOAT_EQ(view->layer(8).x(), c.scrollX) << c.x;
        EXPECT_FLOAT_EQ(view->layer(1).y(), 0) << c.x;
    }

    // A view that has never moved counts as moved once shifted.
    CameraView* idle = stage.root().add<CameraView>(frames, 2);
    idle->keepXBetween(100, 0, 540);
    EXPECT_FALSE(idle->scrollX());
    idle->keepXBetween(600, 0, 540);
    ASSERT_TRUE(idle->scrollX());
    EXPECT_FLOAT_EQ(*idle->scrollX(), -60);
}

TEST_F(CameraTest, ARemovedFocusStopsTheView) {
    view->setFocus(rock);
    view->track();
    rock->setX(300);
    frame();
    const float at = *view->scrollX();
    rock->removeSelf();
    frame();
    EXPECT_FLOAT_EQ(*view->scrollX(), at);
    stage.collectGarbage();
    frame();
}

TEST_F(CameraTest, AFocusFreedWhileTheViewIsIdleIsNeverFollowed) {
    view->setFocus(rock);
    rock->removeSelf();
    stage.collectGarbage();  // freed before the view ever tracked it
    view->track();
    frame();  // under the sanitizers a dangling focus shows here
    EXPECT_FALSE(view->scrollX().has_value());

    // A view freed before the stage leaves no sweeper behind.
    view->destroyView();
    stage.collectGarbage();
    stage.root().add<Rect>(1.0f, 1.0f)->removeSelf();
    stage.collectGarbage();
}

TEST_F(CameraTest, DestroyStopsTrackingAndRemovesEverythingInIt) {
    Physics physics;
    Body* body = physics.addBody(*rock, BodyType::dynamicBody, {ShapeDef{{}, 5}});
    ASSERT_NE(body, nullptr);
    view->setFocus(rock);
    view->track();
    frame();
    view->destroyView();
    EXPECT_EQ(frames.size(), 0u);
    EXPECT_TRUE(view->isRemoved());
    EXPECT_TRUE(rock->isRemoved());
    EXPECT_EQ(physics.bodyCount(), 0u);
    EXPECT_EQ(stage.root().indexOf(view), -1);
    frame();
    stage.collectGarbage();
}

}  // namespace
}  // namespace engine
