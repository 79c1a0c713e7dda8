// The game scene inside the test process: set-up, launch, flight and the end of a run, checked on
// the scene's own state and objects.
#include <gtest/gtest.h>

#include "engine/physics.h"
#include "game/run_fixture.h"

namespace game {
namespace {

using engine::TouchPhase;
using testing::RunFixture;

TEST(GameSceneSetUp, BuildsTheCourseInItsLayersAndPlacesTheRock) {
    RunFixture run;
    ASSERT_TRUE(run.ok);
    run.start();
    GameScene* scene = run.scene();
    ASSERT_NE(scene, nullptr);
    engine::Sprite* rock = scene->rock();
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->name(), "stone");
    EXPECT_FLOAT_EQ(rock->x(), 230);
    EXPECT_NEAR(rock->y(), 646, 1);  // one step of gravity since show "did"
    EXPECT_DOUBLE_EQ(run.state().distanceOrigin, 115);

    auto* view = dynamic_cast<engine::CameraView*>(testing::findNamed(scene->view(), "cameraView"));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->layerCount(), 8);
    // Front layer: the rock at the back, then the 15 front strips.
    EXPECT_EQ(view->layer(1).numChildren(), 16);
    EXPECT_EQ(view->layer(1).child(0), rock);
    // Pools, then the stem and the root in front.
    engine::Group& two = view->layer(2);
    ASSERT_EQ(two.numChildren(), 6 + 10 + 12 + 10 + 6 + 2);
    EXPECT_EQ(two.child(0)->name(), "mud");
    EXPECT_EQ(two.child(6)->name(), "mushroom");
    EXPECT_EQ(two.child(16)->name(), "cloud");
    EXPECT_EQ(two.child(28)->name(), "powerUp");
    EXPECT_EQ(two.child(38)->name(), "leafPoint");
    EXPECT_EQ(two.child(44)->name(), "launcherStem");
    EXPECT_EQ(two.child(45)->name(), "launcherRoot");
    EXPECT_EQ(view->layer(3).numChildren(), 15);
    for (int n = 4; n <= 8; ++n) EXPECT_EQ(view->layer(n).numChildren(), 0);
    for (int i = 0; i < 44; ++i) EXPECT_FALSE(two.child(i)->visible()) << i;
}

TEST(GameSceneSetUp, GroundSegmentsAreAsWideAsTheVisibleAreaAndHalfAWidthApart) {
    for (auto [w, h] : {std::pair{540, 960}, std::pair{1280, 960}}) {
        RunFixture run(w, h);
        ASSERT_TRUE(run.ok);
        run.start();
        const float visible = run.app->stage().visibleWidth();
        auto* view = dynamic_cast<engine::CameraView*>(
            testing::findNamed(run.scene()->view(), "cameraView"));
        engine::Group& back = view->layer(3);
        for (int i = 0; i < 14; ++i) {
            EXPECT_FLOAT_EQ(back.child(i)->width(), visible);
            EXPECT_FLOAT_EQ(back.child(i)->x(), visible * (1 + 0.5f * i)) << "segment " << i + 1;
        }
        EXPECT_DOUBLE_EQ(run.state().groundFrontEdge, 7.0 * visible);
    }
}

// The dropped rock rolls a little way down the stem's slope before it rests; a release without
// power then ends the run in the same frame. The stored score comes from the score update before
// the end, and there was none yet; the HUD and the dialog show the distance of where it lies.
TEST(GameSceneLaunch, ReleaseAtOffsetZeroOnARestingRockEndsTheRunAtOnce) {
    RunFixture run;
    ASSERT_TRUE(run.ok);
    run.start();
    run.frames(200);
    ASSERT_TRUE(run.waitForMarker(0));
    const double restX = run.scene()->rock()->x();
    run.release();
    run.frames(1);
    EXPECT_TRUE(run.state().isLaunched);
    EXPECT_TRUE(run.state().isRunOver);
    EXPECT_EQ(run.scene()->finalScore(), 0);
    const std::string shown =
        std::to_string(static_cast<int>(std::floor((restX - 115) / 10 + 0.5)));
    auto text = [&](const char* name) {
        auto* t = dynamic_cast<assets::BitmapText*>(testing::findNamed(run.scene()->view(), name));
        return t ? t->text() : std::string("(none)");
    };
    EXPECT_EQ(text("currentScoreText"), shown);
    EXPECT_EQ(text("dialogScoreText"), shown);
    auto best = run.record("a");
    ASSERT_TRUE(best);
    EXPECT_EQ((*best)["highScoreX"], 0);
}

TEST(GameSceneLaunch, FullPowerWithoutDragFliesRightAndEnds) {
    RunFixture run;
    ASSERT_TRUE(run.ok);
    run.start();
    run.frames(45);
    ASSERT_TRUE(run.waitForMarker(10));
    run.release();
    run.frames(1);
    engine::Vec2 v = run.app->physics().bodyOf(*run.scene()->rock())->linearVelocity();
    EXPECT_DOUBLE_EQ(run.state().launchAngle, 0);
    EXPECT_GT(v.x, 1000);
    int frames = run.runUntilOver(6000);
    ASSERT_GT(frames, 0);
    std::printf("full power: %d frames, distance %.1f\n", frames, run.state().runDistance);
}

}  // namespace
}  // namespace game
