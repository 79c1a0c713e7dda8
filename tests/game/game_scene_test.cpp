// The game scene inside the test process: set-up, launch, flight and the end of a run, checked on
// the scene's own state and objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "common/temp_dir.h"
#include "engine/camera.h"
#include "engine/physics.h"
#include "game/run_fixture.h"
#include "shell/scene_names.h"

namespace game {
namespace {

using engine::TouchPhase;
using testing::RunFixture;

TEST(GameSceneSetUp, BuildsTheCourseInItsLayersAndPlacesTheRock) {
    RunFixture run;
    ASSERT_TRUE(run.ok);
    run.start();
    engine::Scene* scene = run.scene();
    ASSERT_NE(scene, nullptr);
    const engine::DisplayObject* rock = run.rock();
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
    EXPECT_EQ(two.child(0)->name(), "poolMud");
    EXPECT_EQ(two.child(6)->name(), "poolMushroom");
    EXPECT_EQ(two.child(16)->name(), "poolCloud");
    EXPECT_EQ(two.child(28)->name(), "poolPowerUp");
    EXPECT_EQ(two.child(38)->name(), "poolLeafPoint");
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

// The dropped rock rolls a little way down the stem's slope before it rests. A release without
// power then ends the run in the first frame after the launch: the launch frame's score update
// has run, so the stored score is the one shown, the distance of where the rock lies.
TEST(GameSceneLaunch, ReleaseAtOffsetZeroOnARestingRockEndsTheRunInTheFirstFrameAfter) {
    RunFixture run;
    ASSERT_TRUE(run.ok);
    run.start();
    run.frames(200);
    ASSERT_TRUE(run.waitForMarker(0));
    const double restX = run.rock()->x();
    run.release();
    run.frames(1);
    EXPECT_TRUE(run.state().isLaunched);
    EXPECT_FALSE(run.state().isRunOver);
    run.frames(1);
    EXPECT_TRUE(run.state().isRunOver);
    const int64_t shown = static_cast<int64_t>(std::floor((restX - 115) / 10 + 0.5));
    EXPECT_EQ(run.finalScore(), shown);
    auto text = [&](const char* name) {
        auto* t = dynamic_cast<assets::BitmapText*>(testing::findNamed(run.scene()->view(), name));
        return t ? t->text() : std::string("(none)");
    };
    EXPECT_EQ(text("currentScoreText"), std::to_string(shown));
    EXPECT_EQ(text("dialogScoreText"), std::to_string(shown));
    auto best = run.record("a");
    ASSERT_TRUE(best);
    EXPECT_EQ((*best)["highScoreX"], shown);
}

// Six seconds of aiming leave the rock at rest on the stem; the launch frame's velocity is the
// resting one, yet a full-power release flies.
TEST(GameSceneLaunch, AFullPowerReleaseAfterALongRestFlies) {
    RunFixture run;
    ASSERT_TRUE(run.ok);
    run.start();
    run.frames(180);
    ASSERT_TRUE(run.waitForMarker(10));
    engine::Vec2 v = run.app->physics().bodyOf(*run.rock())->linearVelocity();
    ASSERT_LT(std::abs(v.x) + std::abs(v.y), 1);
    run.release();
    double distance = 0;
    for (int i = 0; i < 30; ++i) {
        run.frames(1);
        ASSERT_FALSE(run.state().isRunOver) << "frame " << i;
        EXPECT_GT(run.state().runDistance, distance) << "frame " << i;
        distance = run.state().runDistance;
    }
    EXPECT_GT(distance, 100);
    EXPECT_GT(run.runUntilOver(), 0);
}

TEST(GameSceneLaunch, FullPowerWithoutDragFliesRightAndEnds) {
    RunFixture run;
    ASSERT_TRUE(run.ok);
    run.start();
    run.frames(45);
    ASSERT_TRUE(run.waitForMarker(10));
    run.release();
    run.frames(1);
    engine::Vec2 v = run.app->physics().bodyOf(*run.rock())->linearVelocity();
    EXPECT_DOUBLE_EQ(run.state().launchAngle, 0);
    EXPECT_GT(v.x, 1000);
    int frames = run.runUntilOver(6000);
    ASSERT_GT(frames, 0);
    std::printf("full power: %d frames, distance %.1f\n", frames, run.state().runDistance);
}

// Launches at full power straight ahead once the rock has settled.
void launchFullPower(RunFixture& run) {
    run.start();
    run.frames(30);
    ASSERT_TRUE(run.waitForMarker(10));
    run.release();
    run.frames(1);
}

TEST(GameSceneBooster, AFullGaugeLastsOneHundredOverTheDrainSteps) {
    for (auto [energy, steps] : {std::pair{0, 50}, std::pair{100, 100}}) {
        RunFixture run;
        ASSERT_TRUE(run.ok);
        if (energy) run.saveRecord({{"bounce", 0}, {"energy", energy}}, "u");
        launchFullPower(run);
        run.touch(TouchPhase::began, 270, 400, 1);
        const double perStep = 132.0 / steps;
        int frames = 0;
        double width = 132;
        while (width > 0 && frames < 400 && !run.state().isRunOver) {
            run.frames(1);
            ++frames;
            const double before = width;
            width = testing::traceOf(*run.scene())["gauge"].get<double>();
            // One or two steps of 25 ms fall in a frame, each a whole step of the gauge.
            const double stepsInFrame = (before - width) / perStep;
            EXPECT_NEAR(stepsInFrame, std::round(stepsInFrame), 1e-3);
            EXPECT_LE(stepsInFrame, 2.001);
            EXPECT_TRUE(run.state().isBoosting || width == 0);
        }
        ASSERT_EQ(width, 0) << "energy " << energy;
        // Steps of 25 ms: the gauge empties within the frames that many steps take.
        EXPECT_NEAR(frames, steps * 25 / (1000.0 / 30), 1.5) << "energy " << energy;
        run.frames(2);
        EXPECT_FALSE(run.state().isBoosting);  // the next step finds the gauge empty
        // Lifting and touching again does not restart it.
        run.touch(TouchPhase::ended, 270, 400, 1);
        run.touch(TouchPhase::began, 270, 400, 1);
        run.frames(1);
        EXPECT_FALSE(run.state().isBoosting);
    }
}

TEST(GameScenePause, BeforeTheLaunchHidesTheBarAndFreezesAimingUntilResume) {
    RunFixture run;
    ASSERT_TRUE(run.ok);
    run.start();
    run.frames(5);
    engine::DisplayObject* bar = testing::findNamed(run.scene()->view(), "powerBarGroup");
    engine::DisplayObject* dialog = testing::findNamed(run.scene()->view(), "pauseDialog");
    ASSERT_TRUE(bar && dialog);
    ASSERT_TRUE(run.tap("PAUSER"));
    run.frames(1);
    EXPECT_FALSE(bar->visible());
    EXPECT_TRUE(dialog->visible());
    EXPECT_FALSE(run.app->physics().running());
    // The stem cannot be turned while the dialog is up.
    run.touch(TouchPhase::began, 330, 785);
    run.touch(TouchPhase::moved, 330, 770);
    run.touch(TouchPhase::ended, 330, 770);
    run.frames(1);
    EXPECT_FALSE(run.state().isLaunched);
    EXPECT_DOUBLE_EQ(run.state().launchAngle, 0);

    ASSERT_TRUE(run.tap("btnResume"));
    run.frames(1);
    EXPECT_TRUE(bar->visible());
    EXPECT_FALSE(dialog->visible());
    EXPECT_TRUE(run.app->physics().running());
    run.touch(TouchPhase::began, 330, 785);
    run.touch(TouchPhase::moved, 330, 770);
    run.frames(1);
    EXPECT_LT(run.state().launchAngle, 0);
    EXPECT_GT(run.state().launchAngle, -50);
}

// Only a touch that began on the stem aims and launches, whatever an earlier touch on the stem
// left behind. The stem claims only what it handles: the rest reaches the app-wide listeners.
TEST(GameSceneAiming, ATouchThatBeganElsewhereNeverAims) {
    struct Case {
        const char* name;
        std::function<void(RunFixture&)> before;  // what an earlier touch on the stem did
    };
    const Case cases[] = {
        {"nothing before", [](RunFixture&) {}},
        {"a cancelled touch on the stem",
         [](RunFixture& run) {
             run.touch(TouchPhase::began, 330, 785, 1);
             run.touch(TouchPhase::cancelled, 330, 785, 1);
         }},
        {"a touch on the stem ended under the dialog",
         [](RunFixture& run) {
             run.touch(TouchPhase::began, 330, 785, 1);
             ASSERT_TRUE(run.tap("PAUSER"));
             run.frames(1);
             run.touch(TouchPhase::ended, 330, 785, 1);
             ASSERT_TRUE(run.tap("btnResume"));
             run.frames(1);
         }},
        {"a touch on the stem begun anew elsewhere",
         [](RunFixture& run) { run.touch(TouchPhase::began, 330, 785, 1); }},
    };
    for (const Case& c : cases) {
        RunFixture run;
        ASSERT_TRUE(run.ok);
        run.start();
        run.frames(5);
        c.before(run);
        run.frames(1);
        ASSERT_FALSE(run.state().isLaunched) << c.name;
        int seen = 0;
        run.app->input().addTouchListener([&](const engine::TouchEvent& e) {
            seen += e.id == 1 && e.phase != TouchPhase::began;
            return false;
        });
        // Begins on the open screen, crosses the stem and lifts over it.
        run.touch(TouchPhase::began, 400, 300, 1);
        run.touch(TouchPhase::moved, 330, 785, 1);
        run.touch(TouchPhase::moved, 330, 760, 1);
        run.touch(TouchPhase::ended, 330, 760, 1);
        run.frames(3);
        EXPECT_FALSE(run.state().isLaunched) << c.name;
        EXPECT_DOUBLE_EQ(run.state().launchAngle, 0) << c.name;
        EXPECT_EQ(seen, 3) << c.name;
        // The stem still aims for a touch that begins on it.
        run.touch(TouchPhase::began, 330, 785, 2);
        run.touch(TouchPhase::moved, 330, 770, 2);
        run.touch(TouchPhase::ended, 330, 770, 2);
        run.frames(1);
        EXPECT_TRUE(run.state().isLaunched) << c.name;
        EXPECT_LT(run.state().launchAngle, 0) << c.name;
    }
}

TEST(GameScenePause, RestartCountsARunFromThePauseButNotFromTheResults) {
    RunFixture run;
    ASSERT_TRUE(run.ok);
    run.start();
    run.frames(3);
    ASSERT_TRUE(run.tap("PAUSER"));
    run.frames(1);
    ASSERT_TRUE(run.tap("btnRestart"));
    run.frames(3);
    EXPECT_EQ(run.context->process.playCounter, 1);
    ASSERT_NE(run.scene(), nullptr);
    EXPECT_FALSE(run.state().isLaunched);
    EXPECT_EQ(run.rock()->x(), 230);  // a fresh run

    run.frames(30);
    ASSERT_TRUE(run.waitForMarker(10));
    run.release();
    ASSERT_GT(run.runUntilOver(), 0);
    EXPECT_EQ(run.context->process.playCounter, 2);  // the end of the run counts
    run.frames(2);
    ASSERT_TRUE(run.tap("btnRestart"));
    run.frames(3);
    EXPECT_EQ(run.context->process.playCounter, 2);
    EXPECT_FALSE(run.state().isRunOver);
}

// Entered under a fade, the scene takes touches before its power bar is built.
TEST(GameScenePause, PauseAndResumeBeforeThePowerBarExists) {
    RunFixture run;
    ASSERT_TRUE(run.ok);
    run.app->scenes().gotoScene(shell::scene::game,
                                {.effect = engine::SceneEffect::fade, .timeMs = 500});
    run.frames(2);
    ASSERT_NE(run.scene(), nullptr);
    ASSERT_EQ(testing::findNamed(run.scene()->view(), "powerBarGroup"), nullptr);
    ASSERT_TRUE(run.tap("PAUSER"));
    run.frames(1);
    EXPECT_TRUE(testing::findNamed(run.scene()->view(), "pauseDialog")->visible());
    ASSERT_TRUE(run.tap("btnResume"));
    run.frames(30);
    engine::DisplayObject* bar = testing::findNamed(run.scene()->view(), "powerBarGroup");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->visible());
    run.release();
    run.frames(1);
    EXPECT_TRUE(run.state().isLaunched);
}

TEST(GameSceneResults, ShowShareRestartQuitAndStoreBothRecords) {
    RunFixture run;
    ASSERT_TRUE(run.ok);
    ASSERT_TRUE(run.saveRecord({{"bounce", 1},
                                {"energy", 2},
                                {"gravity", 3},
                                {"point", 4},
                                {"power", 5},
                                {"spore", 6},
                                {"powerUpLeft", 7}},
                               "u"));
    ASSERT_TRUE(run.saveRecord({{"highScoreX", 5}, {"highScoreY", 10}}, "a"));
    launchFullPower(run);
    ASSERT_GT(run.runUntilOver(), 0);
    run.frames(1);
    engine::Group& view = run.scene()->view();
    auto visible = [&](const char* name) {
        engine::DisplayObject* o = testing::findNamed(view, name);
        return o && o->visible();
    };
    EXPECT_TRUE(visible("pauseDialog"));
    EXPECT_FALSE(visible("btnShare")) << "a default install has nothing to share through";
    EXPECT_TRUE(visible("btnRestart"));
    EXPECT_TRUE(visible("btnQuit"));
    EXPECT_FALSE(visible("btnResume"));
    auto text = [&](const char* name) {
        return dynamic_cast<assets::BitmapText*>(testing::findNamed(view, name))->text();
    };
    EXPECT_EQ(text("dialogScoreText"), text("currentScoreText"));

    const int64_t final = *run.finalScore();
    EXPECT_GT(final, 5);
    auto u = run.record("u");
    ASSERT_TRUE(u);
    EXPECT_EQ((*u)["bounce"], 1);
    EXPECT_EQ((*u)["spore"], 6);
    EXPECT_EQ((*u)["powerUpLeft"], 7 + run.state().powerUpsCollected);
    auto a = run.record("a");
    ASSERT_TRUE(a);
    EXPECT_EQ((*a)["highScoreX"], final);
    EXPECT_GT((*a)["highScoreY"].get<double>(), 10);

    // Quit leaves for the menu.
    ASSERT_TRUE(run.tap("btnQuit"));
    run.frames(2);
    EXPECT_EQ(run.app->scenes().currentName(), shell::scene::menu);
    EXPECT_EQ(run.app->scenes().find(shell::scene::game), nullptr);
}

// Share posts through the cloud back end to Facebook: without the back end it is not offered,
// with a Facebook application or without, and a tap where it would be starts nothing.
TEST(GameSceneResults, ShareNeedsACloudBackEnd) {
    for (const char* appId : {"", "123456789012345"}) {
        RunFixture run;
        ASSERT_TRUE(run.ok);
        run.context->config.services.facebookAppId = appId;
        launchFullPower(run);
        ASSERT_GT(run.runUntilOver(), 0);
        run.frames(1);
        const engine::DisplayObject* share = testing::findNamed(run.scene()->view(), "btnShare");
        ASSERT_NE(share, nullptr);
        EXPECT_FALSE(share->visible()) << appId;
        ::testing::internal::CaptureStdout();
        run.tap("btnShare");
        run.frames(2);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << appId;
        EXPECT_FALSE(run.services->facebook.pendingRequest) << appId;
        EXPECT_TRUE(testing::findNamed(run.scene()->view(), "pauseDialog")->visible());
    }
}

// The dialog shows the panel's score in every frame, whether or not it is up, over a long glide
// under a weak gravity.
TEST(GameSceneHud, TheDialogScoreFollowsThePanelEveryFrame) {
    RunFixture run;
    ASSERT_TRUE(run.ok);
    ASSERT_TRUE(run.saveRecord({{"bounce", 0}, {"gravity", 180}}, "u"));
    launchFullPower(run);
    auto text = [&](const char* name) {
        return dynamic_cast<assets::BitmapText*>(testing::findNamed(run.scene()->view(), name))
            ->text();
    };
    int changes = 0;
    std::string last = text("currentScoreText");
    for (int i = 0; i < 400 && !run.state().isRunOver; ++i) {
        run.frames(1);
        if (i == 20) {
            ASSERT_TRUE(run.tap("PAUSER"));
            run.frames(2);
            EXPECT_EQ(text("dialogScoreText"), text("currentScoreText"));
            ASSERT_TRUE(run.tap("btnResume"));
        }
        EXPECT_EQ(text("dialogScoreText"), text("currentScoreText")) << "frame " << i;
        changes += text("currentScoreText") != last;
        last = text("currentScoreText");
    }
    EXPECT_GT(changes, 50);
}

// The records go back as they were read, with the run's changes: fields the game does not know
// stay, and the best score is a whole number.
TEST(GameSceneRecords, WrittenBackAsReadWithTheRunsChanges) {
    struct Case {
        shell::Record best;
        bool newBest;
    };
    const Case cases[] = {
        {{{"highScoreX", 5}, {"highScoreY", 10}, {"note", "kept"}}, true},
        {{{"highScoreX", 1e6}, {"highScoreY", 1e6}, {"note", "kept"}}, false},
    };
    for (const Case& c : cases) {
        RunFixture run;
        ASSERT_TRUE(run.ok);
        const shell::Record points = {{"bounce", 1},      {"energy", 2},      {"gravity", 3},
                                      {"point", 4},       {"power", 5},       {"spore", 6},
                                      {"powerUpLeft", 7}, {"friendBonus", 3}, {"tag", "x"}};
        ASSERT_TRUE(run.saveRecord(points, "u"));
        ASSERT_TRUE(run.saveRecord(c.best, "a"));
        launchFullPower(run);
        ASSERT_GT(run.runUntilOver(), 0);
        ASSERT_EQ(run.state().powerUpsCollected, 0);
        EXPECT_EQ(run.record("u"), points) << c.best;
        auto a = run.record("a");
        ASSERT_TRUE(a);
        EXPECT_EQ((*a)["note"], "kept");
        if (c.newBest) {
            EXPECT_TRUE((*a)["highScoreX"].is_number_integer()) << *a;
            EXPECT_EQ((*a)["highScoreX"], *run.finalScore());
            EXPECT_GT((*a)["highScoreY"].get<double>(), 10);
        } else {
            EXPECT_EQ(*a, c.best);
        }
    }
}

TEST(GameSceneRecords, MissingForeignOrDamagedRecordsGiveTheDefaults) {
    for (const char* content : {"", "not base64 at all", "QUJDREVGRw=="}) {
        RunFixture run;
        ASSERT_TRUE(run.ok);
        std::ofstream(run.documents() / "u") << content;
        std::ofstream(run.documents() / "a") << content;
        launchFullPower(run);
        ASSERT_GT(run.runUntilOver(), 0);
        auto u = run.record("u");
        ASSERT_TRUE(u) << content;
        EXPECT_EQ((*u)["bounce"], 0);
        EXPECT_EQ((*u)["powerUpLeft"], run.state().powerUpsCollected);
        auto a = run.record("a");
        ASSERT_TRUE(a);
        EXPECT_EQ((*a)["highScoreX"], *run.finalScore());
    }
}

TEST(GameSceneRecords, AFailedStoreIsIgnored) {
    RunFixture run;
    ASSERT_TRUE(run.ok);
    // A folder where the record file would go: it cannot be written.
    std::filesystem::create_directories(run.documents() / "u");
    std::filesystem::create_directories(run.documents() / "a");
    launchFullPower(run);
    ASSERT_GT(run.runUntilOver(), 0);
    run.frames(3);
    EXPECT_TRUE(std::filesystem::is_directory(run.documents() / "u"));
    ASSERT_TRUE(run.tap("btnRestart"));
    run.frames(3);
    EXPECT_FALSE(run.state().isRunOver);
}

// Start-up refuses a damaged installation; should a score font still be missing, a run plays
// to its results without the texts of that font.
TEST(GameSceneResources, AMissingScoreFontLeavesItsTextsOut) {
    for (std::vector<std::string> missing :
         {std::vector<std::string>{"artifikaHighscore"},
          std::vector<std::string>{"artifikaCurrentscore", "artifikaHighscore"}}) {
        // The resources with those fonts left out, the rest linked.
        const test_util::TempDir scratch;
        const std::filesystem::path& res = scratch.path();
        std::filesystem::create_directories(res / "fonts");
        for (const auto& entry : std::filesystem::directory_iterator(TUMBLET_RES_DIR)) {
            if (entry.path().filename() != "fonts") {
                std::filesystem::create_directory_symlink(entry.path(),
                                                          res / entry.path().filename());
            }
        }
        for (const auto& entry : std::filesystem::directory_iterator(
                 std::filesystem::path(TUMBLET_RES_DIR) / "fonts")) {
            const std::string stem = entry.path().stem().string();
            if (std::find(missing.begin(), missing.end(), stem) != missing.end()) continue;
            std::filesystem::create_symlink(entry.path(), res / "fonts" / entry.path().filename());
        }
        {
            RunFixture run(540, 960, 1, res);
            ASSERT_TRUE(run.ok);
            launchFullPower(run);
            ASSERT_TRUE(run.tap("PAUSER"));
            run.frames(1);
            ASSERT_TRUE(run.tap("btnResume"));
            ASSERT_GT(run.runUntilOver(), 0);
            run.frames(2);
            EXPECT_EQ(testing::findNamed(run.scene()->view(), "bestScoreText"), nullptr);
            const bool current = missing.size() == 1;
            EXPECT_EQ(testing::findNamed(run.scene()->view(), "currentScoreText") != nullptr,
                      current);
            EXPECT_EQ(testing::findNamed(run.scene()->view(), "dialogScoreText") != nullptr,
                      current);
            run.frames(1);
            auto a = run.record("a");
            ASSERT_TRUE(a);
            EXPECT_EQ((*a)["highScoreX"], *run.finalScore());
        }
    }
}

TEST(GameSceneResources, ATextWithoutHeightKeepsItsScale) {
    RunFixture run;
    ASSERT_TRUE(run.ok);
    assets::BitmapText* empty =
        run.assets->text(run.app->stage().root(), "fonts.artifikaCurrentscore", "");
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->height(), 0);
    EXPECT_EQ(scaleForHeight(empty, 42), 1);
    EXPECT_EQ(scaleForHeight(nullptr, 42), 1);
    empty->setText("0");
    EXPECT_FLOAT_EQ(scaleForHeight(empty, 42) * empty->height(), 42);
}

// Levels far beyond the normal: the run goes on without NaN and the pools keep their sizes.
TEST(GameSceneRecords, FarBeyondLevelsStayFiniteAndThePoolsNeverGrow) {
    const std::vector<shell::Record> records = {
        {{"bounce", 0}, {"gravity", 300}},
        {{"bounce", 0}, {"energy", 250}},
        {{"bounce", 0}, {"spore", 600}},
        {{"bounce", 10000},
         {"energy", 10000},
         {"gravity", 10000},
         {"point", 10000},
         {"power", 10000},
         {"spore", 10000}},
    };
    for (const shell::Record& levels : records) {
        RunFixture run;
        ASSERT_TRUE(run.ok);
        ASSERT_TRUE(run.saveRecord(levels, "u"));
        run.start();
        EXPECT_FLOAT_EQ(run.app->physics().gravity().y, 9.8f);  // the base gravity before
        run.frames(30);
        ASSERT_TRUE(run.waitForMarker(10));
        run.release();
        run.touch(TouchPhase::began, 270, 400, 1);
        for (int i = 0; i < 900 && !run.state().isRunOver; ++i) {
            run.frames(1);
            const nlohmann::json trace = testing::traceOf(*run.scene());
            for (const auto& [key, value] : trace.items()) {
                if (value.is_number()) {
                    ASSERT_TRUE(std::isfinite(value.get<double>())) << key << " " << levels;
                }
            }
        }
        auto* view = dynamic_cast<engine::CameraView*>(
            testing::findNamed(run.scene()->view(), "cameraView"));
        EXPECT_EQ(view->layer(2).numChildren(), 46) << levels;
        EXPECT_EQ(view->layer(1).numChildren(), 16) << levels;
        EXPECT_EQ(view->layer(3).numChildren(), 15) << levels;
    }
}

// Twenty degrees up at full power with the booster held: a flight that passes every placement.
void longFlight(RunFixture& run) {
    run.start();
    run.frames(29);
    run.touch(TouchPhase::began, 330, 785);
    for (int k = 1; k <= 8; ++k) {
        const double a = -20.0 * k / 8 * M_PI / 180;
        run.touch(TouchPhase::moved, static_cast<float>(150 + 180 * std::cos(a)),
                  static_cast<float>(785 + 180 * std::sin(a)));
        run.frames(1);
    }
    ASSERT_TRUE(run.waitForMarker(10));
    const double a = -20.0 * M_PI / 180;
    run.touch(TouchPhase::ended, static_cast<float>(150 + 180 * std::cos(a)),
              static_cast<float>(785 + 180 * std::sin(a)));
    run.frames(2);
    run.touch(TouchPhase::began, 270, 400, 1);
}

TEST(GameSceneHud, TheCameraWaitsForTheRockAndTheIconsAnnounceWhatLiesAhead) {
    RunFixture run;
    ASSERT_TRUE(run.ok);
    longFlight(run);
    engine::Scene& scene = *run.scene();
    auto* view = dynamic_cast<engine::CameraView*>(testing::findNamed(scene.view(), "cameraView"));
    auto* icon = testing::findNamed(scene.view(), "indicatorGroup");
    ASSERT_TRUE(view && icon);
    engine::DisplayObject* mushroomIcon = testing::findNamed(*icon, "mushroom");
    bool sawIcon = false, sawScroll = false;
    for (int i = 0; i < 600 && !run.state().isRunOver; ++i) {
        const int placedBefore = run.state().mushroomIndex;
        run.frames(1);
        // A slow rock short of the middle leaves the view where it was built.
        if (!sawScroll && run.rock()->x() <= 270 && run.probe()->rockVelocity().x < 900) {
            EXPECT_FALSE(view->scrollX()) << "frame " << i;
        }
        sawScroll = sawScroll || view->scrollX().has_value();
        if (placedBefore == 1 && run.state().mushroomIndex == 2) {
            // Placed four visible widths beyond the screen's edge: the icon shows it faintly in the
            // next frame.
            run.frames(1);
            EXPECT_TRUE(mushroomIcon->visible());
            EXPECT_LT(mushroomIcon->alpha(), 400.0 / (4 * 540));
            EXPECT_GT(mushroomIcon->alpha(), 0.1);
            sawIcon = true;
        }
    }
    EXPECT_TRUE(sawIcon);
    EXPECT_TRUE(sawScroll);
    EXPECT_TRUE(run.state().cameraFollowing);
}

// A throw without drag keeps the rock below the middle of the screen: the view still follows it
// along, so the ground chain moves ahead and the rock comes to rest on it. Under a weak gravity
// the same throw glides far beyond the fourteen segments laid at the start.
TEST(GameSceneCamera, AFlatThrowScrollsTheViewAndTheGroundFollows) {
    for (int gravity : {0, 180}) {
        RunFixture run;
        ASSERT_TRUE(run.ok);
        ASSERT_TRUE(run.saveRecord({{"bounce", 0}, {"gravity", gravity}}, "u"));
        launchFullPower(run);
        engine::Scene& scene = *run.scene();
        auto* view =
            dynamic_cast<engine::CameraView*>(testing::findNamed(scene.view(), "cameraView"));
        ASSERT_NE(view, nullptr);
        float highest = 960;
        int advances = 0, frames = 0;
        for (int lastPair = 1; frames < 3000 && !run.state().isRunOver; ++frames) {
            run.frames(1);
            highest = std::min(highest, run.rock()->y());
            advances += run.state().groundPairIndex != lastPair;
            lastPair = run.state().groundPairIndex;
        }
        EXPECT_GT(highest, 480) << gravity;  // never above the middle of the screen
        EXPECT_TRUE(run.state().isRunOver) << gravity;
        EXPECT_LT(run.rock()->y(), 960) << gravity;  // on the ground, not fallen through
        ASSERT_TRUE(view->scrollX()) << gravity;
        // The view has followed the rock along, at the starting height or a few units above it
        // where the rock's turning picture would poke out at the bottom of the screen.
        EXPECT_NEAR(*view->scrollX(), 270 - run.rock()->x(), 20) << gravity;
        EXPECT_NEAR(view->offset().y, 0, 5) << gravity;
        if (gravity > 0) {
            EXPECT_GT(advances, 0);
            EXPECT_GT(run.rock()->x(), 7.5 * 540 + 270);  // beyond the chain laid at the start
        }
    }
}

// The view brings the rock closer each frame to where it wants it on the screen, never past it,
// before a pause and after it alike, and the resume brings no jump.
TEST(GameSceneCamera, AfterResumeTheViewFollowsAsBefore) {
    RunFixture run;
    ASSERT_TRUE(run.ok);
    ASSERT_TRUE(run.saveRecord({{"bounce", 0}, {"gravity", 180}}, "u"));
    launchFullPower(run);
    engine::Scene& scene = *run.scene();
    auto* view = dynamic_cast<engine::CameraView*>(testing::findNamed(scene.view(), "cameraView"));
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 400 && !view->scrollX(); ++i) run.frames(1);
    ASSERT_TRUE(view->scrollX());
    auto follows = [&](const char* when) {
        for (int i = 0; i < 10; ++i) {
            const double wanted = game::wantedRockScreenX(run.probe()->rockVelocity().x, 0);
            const double before = run.rock()->x() + view->offset().x - wanted;
            run.frames(1);
            const double after = run.rock()->x() + view->offset().x -
                                 game::wantedRockScreenX(run.probe()->rockVelocity().x, 0);
            EXPECT_LE(std::abs(after), std::abs(before) + 0.5) << when << ", frame " << i;
            EXPECT_GE(after * before, -0.5) << "overshot, " << when << ", frame " << i;
        }
    };
    follows("before the pause");
    ASSERT_TRUE(run.tap("PAUSER"));
    run.frames(3);
    ASSERT_TRUE(run.tap("btnResume"));
    follows("after the resume");
    EXPECT_FALSE(run.state().isRunOver);
}

// The ground chain moves its rearmost pair ahead, pair by pair, and never leaves a gap.
TEST(GameSceneCourse, TheGroundChainRunsAheadOfTheRock) {
    RunFixture run;
    ASSERT_TRUE(run.ok);
    longFlight(run);
    const float w = run.app->stage().visibleWidth();
    int advances = 0, lastPair = 1;
    for (int i = 0; i < 900 && !run.state().isRunOver; ++i) {
        run.frames(1);
        if (run.state().groundPairIndex != lastPair) {
            ++advances;
            // Pairs 1 to 7 in turn: the index passes 8 and starts again from 1.
            EXPECT_EQ(run.state().groundPairIndex, lastPair == 8 ? 2 : lastPair + 1);
            lastPair = run.state().groundPairIndex;
        }
        // The front edge stays ahead of the rock once the chain has started to move.
        if (advances > 0) {
            EXPECT_GT(run.state().groundFrontEdge + w / 2, run.rock()->x());
        }
    }
    EXPECT_GT(advances, 0);
}

}  // namespace
}  // namespace game
