/*
 * Runs a headless App and checks the loading indicator through what the rest of the app can see.
 * SetUp puts a touch-counting button in the scene and a counting spinner factory in the indicator.
 * The tests then call show() and hide(), send taps through injectTouch() and runFrame(), and read
 * the overlay's children. The two counters tell whether the scene was covered and how often a
 * spinner was built.
 */
#include "engine/loading_indicator.h"

#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "engine/app.h"

namespace engine {
namespace {

class LoadingIndicatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppConfig config;
        config.headless = true;
        config.documentsDir = dir.path();
        config.temporaryDir = dir.path() / "tmp";
        config.resourceDir = dir.path();
        app = std::make_unique<App>(config);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a
        // half-started app.
        ASSERT_TRUE(app->init());
        // Something of a scene that takes touches, under the indicator.
        Rect* button = app->stage().root().add<Rect>(540, 960);
        button->setPosition(270, 480);
        button->setHitTestable(true);
        button->setTouchListener([this](const TouchEvent& e) {
            // Counting only the began phase makes one tap(), which sends began and ended, worth
            // exactly one.
            if (e.phase == TouchPhase::began) ++sceneTouches;
            return true;
        });
        app->loading().setSpinner([this](Group& parent) -> DisplayObject* {
            ++spinners;
            return parent.add<Rect>(100, 100);
        });
    }
    void tap() {
        app->injectTouch(0, TouchPhase::began, 270, 700);
        app->injectTouch(0, TouchPhase::ended, 270, 700);
        app->runFrame();
    }
    int viewsShown() const {
        int views = 0;
        Group& overlay = app->stage().overlay();
        for (int i = 0; i < overlay.numChildren(); ++i) {
            // The isRemoved() check keeps a view that is marked removed but still listed from
            // being counted.
            views += overlay.child(i)->name() == "loading" && !overlay.child(i)->isRemoved();
        }
        return views;
    }

    test_util::TempDir dir;
    // Declared after dir, so it is destroyed first, while its directories still exist.
    std::unique_ptr<App> app;
    int sceneTouches = 0, spinners = 0;
};

TEST_F(LoadingIndicatorTest, OneIndicatorCoversTheScenesWhileItShows) {
    LoadingIndicator& loading = app->loading();
    loading.hide();  // nothing shown: nothing happens
    EXPECT_FALSE(loading.shown());
    tap();
    EXPECT_EQ(sceneTouches, 1);

    loading.show("Uploading Data");
    loading.show("Restoring Data");  // a second caller: the same indicator, its caption
    EXPECT_EQ(viewsShown(), 1);
    EXPECT_EQ(spinners, 1);
    EXPECT_EQ(loading.caption(), "Restoring Data");
    tap();
    EXPECT_EQ(sceneTouches, 1) << "the cover takes the touch";

    loading.hide();
    loading.hide();
    app->runFrame();
    EXPECT_FALSE(loading.shown());
    EXPECT_EQ(viewsShown(), 0);
    tap();
    EXPECT_EQ(sceneTouches, 2);
}

TEST_F(LoadingIndicatorTest, StaysBeneathAnAlertThatOpensWhileItShows) {
    app->alerts().show("New Score", "Failed post your Score", {"OK"}, nullptr);
    // The alert is already open here, so plain append order would put the indicator above it;
    // index 0 shows it goes underneath.
    app->loading().show();
    Group& overlay = app->stage().overlay();
    ASSERT_GE(overlay.numChildren(), 2);
    EXPECT_EQ(overlay.child(0)->name(), "loading");
    const auto dump = nlohmann::json::parse(app->dumpJson());
    // The key must be present even though show() was given no caption.
    EXPECT_NE(dump.dump().find("\"loadingCaption\""), std::string::npos);
}

}  // namespace
}  // namespace engine
