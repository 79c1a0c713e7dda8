/*
 * Runs Ads over two networks: a recording one that writes each call down as a line of text, and
 * the house network, which draws on the overlay of a headless app. Ads works on the
 * ProcessSettings object the test owns, so the play counter is set and read there between calls.
 * With the house network a call takes effect at once, while its events reach the printing listener
 * on the next frame. The house tests therefore capture standard output one frame at a time and
 * inject touches and keys between frames.
 */
#include "online/ads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/ad_provider_house.h"
#include "online/game_services_local.h"
#include "online/services.h"
#include "shell/context.h"
#include "shell/headless_app.h"

namespace online {
namespace {

const std::string kAppId = "4f7b433509b60f4f6d000001";
const std::string kSignature = "f3c0bb6f3a1e7f2d5d7c8a2b1e4f6a9c0d1e2f3a";

// Without arguments both settings are filled in, which is what turns ads on; a test passes one
// itself to leave the pair incomplete.
shell::ProcessSettings adSettings(std::string id = kAppId, std::string signature = kSignature) {
    shell::ProcessSettings s;
    s.adNetworkAppId = std::move(id);
    s.adNetworkAppSignature = std::move(signature);
    return s;
}

// Nothing is shown and no event is raised here. A call only adds its name and arguments to the
// list, so comparing the list checks arguments and order together.
class FakeNetwork : public AdNetwork {
  public:
    std::vector<std::string> calls;
    AdListener listener;
    void init(std::string_view id, std::string_view sig, AdListener l) override {
        calls.push_back("init " + std::string(id) + " " + std::string(sig));
        // Kept so that a test can raise an event itself, at the moment it chooses.
        listener = std::move(l);
    }
    void cache(std::string_view location) override {
        calls.push_back("cache " + std::string(location));
    }
    void show(std::string_view location) override {
        calls.push_back("show " + std::string(location));
    }
    void restart(std::string_view id, std::string_view sig) override {
        // The quotes keep empty values visible: with neither setting filled in, the line reads
        // restart '' ''.
        calls.push_back("restart '" + std::string(id) + "' '" + std::string(sig) + "'");
    }
};

struct Fixture {
    explicit Fixture(shell::ProcessSettings s) : settings(std::move(s)) {
        auto owned = std::make_unique<FakeNetwork>();
        // The raw pointer has to be taken before the network is moved into Ads, which owns it from
        // then on. It is valid only as long as ads is.
        fake = owned.get();
        ads = std::make_unique<Ads>(settings, std::move(owned));
    }
    // Declared before ads and so destroyed after it: Ads keeps working on this very object, as the
    // counter checks rely on.
    shell::ProcessSettings settings;
    FakeNetwork* fake = nullptr;
    std::unique_ptr<Ads> ads;
};

TEST(Ads, EitherSettingEmptyTurnsAdsOff) {
    for (const auto& s :
         {shell::ProcessSettings{}, adSettings("", kSignature), adSettings(kAppId, "")}) {
        Fixture f(s);
        // Showing an interstitial would put the counter back to 1, so a value of 4 that survives
        // proves the call returned before touching it.
        f.settings.playCounter = 4;
        EXPECT_FALSE(f.ads->enabled());
        f.ads->init();
        f.ads->showInterstitial();
        f.ads->showMoreApps();
        EXPECT_TRUE(f.fake->calls.empty());
        EXPECT_EQ(f.settings.playCounter, 4) << "the counter keeps growing without ads";
    }
}

TEST(Ads, InitStartsTheNetworkAndCachesBothLocations) {
    Fixture f(adSettings());
    EXPECT_TRUE(f.ads->enabled());
    f.ads->init();
    // The list is compared whole: init has to come before the two cachings, and no further call
    // may be made.
    EXPECT_EQ(f.fake->calls, (std::vector<std::string>{"init " + kAppId + " " + kSignature,
                                                       "cache interstitial", "cache moreApps"}));
    ASSERT_TRUE(f.fake->listener);
    testing::internal::CaptureStdout();
    // The event's pairs are printed one to a line as key=value, in the order in which they are
    // listed.
    f.fake->listener(AdEvent{{{"name", "didCacheInterstitial"}, {"location", "interstitial"}}});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "name=didCacheInterstitial\nlocation=interstitial\n");
}

// No init comes first: Ads passes the show calls on regardless, and the way from 3 back to 1 is
// the work of showInterstitial itself, not of counting runs.
TEST(Ads, ShowingAnInterstitialSetsTheCounterBackToOne) {
    Fixture f(adSettings());
    f.settings.playCounter = 3;
    f.ads->showInterstitial();
    EXPECT_EQ(f.settings.playCounter, 1);
    f.ads->showMoreApps();
    EXPECT_EQ(f.fake->calls, (std::vector<std::string>{"show interstitial", "show moreApps"}));
    EXPECT_EQ(f.settings.playCounter, 1);
}

// Unlike init and the show calls, onResume does not depend on enabled(), so the restart goes out
// even with both settings empty.
TEST(Ads, EveryResumeRestartsTheNetworkEvenWithoutSettings) {
    for (const auto& s : {adSettings(), shell::ProcessSettings{}}) {
        Fixture f(s);
        f.ads->onResume();  // before init too
        f.ads->onResume();
        const std::string line =
            "restart '" + s.adNetworkAppId + "' '" + s.adNetworkAppSignature + "'";
        EXPECT_EQ(f.fake->calls, (std::vector<std::string>{line, line}));
    }
}

// The first ad takes three runs and the second only two, because showing one leaves the counter at
// 1 and not at 0: run 4 makes it 2, and run 5 makes it 3 and shows the ad.
TEST(Ads, RunCountGivesAdsAtTheEndOfRunsThreeAndFive) {
    Fixture f(adSettings());
    auto endRun = [&] { f.ads->countRun(online::RunEnd::finished); };
    std::vector<int> adAfter;
    for (int run = 1; run <= 5; ++run) {
        // An ad is noticed by the list growing during the run's end, whatever call was added.
        const size_t before = f.fake->calls.size();
        endRun();
        if (f.fake->calls.size() > before) adAfter.push_back(run);
    }
    EXPECT_EQ(adAfter, (std::vector<int>{3, 5}));
    EXPECT_EQ(f.settings.playCounter, 1);

    // Two restarts from the pause, then one finished run: an ad at its end only.
    f.fake->calls.clear();
    f.ads->countRun(online::RunEnd::abandoned);
    f.ads->countRun(online::RunEnd::abandoned);
    EXPECT_TRUE(f.fake->calls.empty());
    // From 1 the two abandoned runs lead to 3 with no ad: they count towards the next one but
    // cannot show it themselves.
    EXPECT_EQ(f.settings.playCounter, 3);
    endRun();
    EXPECT_EQ(f.fake->calls, std::vector<std::string>{"show interstitial"});
}

TEST(Ads, TheGameComingBackToTheForegroundRestartsTheNetwork) {
    shell_test::HeadlessApp h;
    ASSERT_TRUE(h.ok);
    shell::Context context(*h.app, shell::GameSettings{}, engine::DeviceInfo{});
    auto owned = std::make_unique<FakeNetwork>();
    FakeNetwork* fake = owned.get();
    {
        // Services takes over the network, so the raw pointer may be used only inside this block.
        online::Services services(context, makeLocalGameServices(*h.app, context.process),
                                  std::move(owned));
        using Lifecycle = engine::App::Lifecycle;
        h.app->injectLifecycle(Lifecycle::resume);  // never went away: no resume
        h.app->injectLifecycle(Lifecycle::suspend);
        h.app->injectLifecycle(Lifecycle::resume);
        h.app->injectLifecycle(Lifecycle::suspend);
        h.app->injectLifecycle(Lifecycle::resume);
        // Three resumes were injected but only two followed a suspend, hence two restarts.
        EXPECT_EQ(fake->calls, (std::vector<std::string>{"restart '' ''", "restart '' ''"}));
    }
    // Gone with the services: a later resume reaches nothing.
    h.app->injectLifecycle(engine::App::Lifecycle::suspend);
    // No expectation follows. A listener left behind would call into destroyed objects, which
    // shows as a crash or a sanitizer report.
    h.app->injectLifecycle(engine::App::Lifecycle::resume);
}

// The house network over a headless App.
class HouseAdsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(h.ok); }
    // The settings are stored before Ads is built on them, so that a test can later change the
    // counter through the member.
    void use(shell::ProcessSettings s) {
        settings = std::move(s);
        ads = std::make_unique<Ads>(settings, makeHouseAdNetwork(*h.app));
    }
    // What the listener printed over the next frame.
    std::string nextFrame() {
        // Only one capture of standard output can be open at a time, so a test must end its own
        // before calling this.
        testing::internal::CaptureStdout();
        h.app->runFrame();
        return testing::internal::GetCapturedStdout();
    }
    // Searches the overlay's direct children by name; null means no advertisement is up. Tests ask
    // again after each closing instead of relying on an earlier pointer.
    engine::Group* adView() {
        engine::Group& overlay = h.app->stage().overlay();
        for (int i = 0; i < overlay.numChildren(); ++i)
            if (overlay.child(i)->name() == "houseAd")
                return dynamic_cast<engine::Group*>(overlay.child(i));
        return nullptr;
    }
    engine::DisplayObject* named(engine::Group& g, const std::string& name) {
        for (int i = 0; i < g.numChildren(); ++i)
            if (g.child(i)->name() == name) return g.child(i);
        return nullptr;
    }
    // Both phases are injected at the same point with no frame between them, so one tap makes two
    // touch events.
    void tap(float x, float y) {
        h.app->injectTouch(0, engine::TouchPhase::began, x, y);
        h.app->injectTouch(0, engine::TouchPhase::ended, x, y);
    }

    // Declared first, so the app outlives ads, whose house network was made from it.
    shell_test::HeadlessApp h;
    shell::ProcessSettings settings;
    std::unique_ptr<Ads> ads;
};

// The restart still reaches the network on resume, so the house network itself has to stay silent
// when its settings are empty.
TEST_F(HouseAdsTest, OffByDefaultNothingShowsOrPrints) {
    use(shell::ProcessSettings{});
    ads->init();
    ads->showInterstitial();
    ads->onResume();
    EXPECT_EQ(nextFrame(), "");
    EXPECT_EQ(adView(), nullptr);
    EXPECT_EQ(h.app->stage().overlay().numChildren(), 0);
}

TEST_F(HouseAdsTest, EventsComeOnTheNextFrameInOrder) {
    use(adSettings());
    // This capture covers init alone and proves that nothing is printed from inside the call.
    testing::internal::CaptureStdout();
    ads->init();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(nextFrame(),
              "name=didInitialize\nstatus=ok\n"
              "name=didCacheInterstitial\nlocation=interstitial\n"
              "name=didCacheMoreApps\nlocation=moreApps\n");
    EXPECT_EQ(nextFrame(), "");
}

TEST_F(HouseAdsTest, AnInterstitialCoversTheGameUntilItsCloseButton) {
    use(adSettings());
    ads->init();
    // Takes away the events of init, so that later frames print only what the test has just
    // caused.
    nextFrame();
    int gameTouches = 0;
    h.app->input().addTouchListener([&](const engine::TouchEvent&) {
        ++gameTouches;
        return true;
    });

    settings.playCounter = 3;
    ads->showInterstitial();
    EXPECT_EQ(settings.playCounter, 1);
    engine::Group* view = adView();
    ASSERT_NE(view, nullptr);
    auto* title = dynamic_cast<engine::Text*>(named(*view, "houseAdTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Tumblet");
    EXPECT_EQ(nextFrame(), "name=didDisplayInterstitial\nlocation=interstitial\n");

    tap(270, 700);  // the advertisement takes it
    EXPECT_EQ(gameTouches, 0);
    EXPECT_NE(adView(), nullptr);

    engine::DisplayObject* close = named(*view, "houseAdClose");
    ASSERT_NE(close, nullptr);
    // The tap goes to the centre of the button's own bounds, so the test does not depend on where
    // the layout puts it.
    const engine::Bounds b = close->contentBounds();
    tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    EXPECT_EQ(adView(), nullptr);
    // The view is gone at once, but its two events still wait for the next frame, the closing
    // before the dismissal.
    EXPECT_EQ(nextFrame(),
              "name=didCloseInterstitial\nlocation=interstitial\n"
              "name=didDismissInterstitial\nlocation=interstitial\n");
    tap(270, 700);
    EXPECT_EQ(gameTouches, 2) << "began and ended reach the game again";
}

// The advertisement covers the window at every size while it shows, its close button in the top
// right corner of the screen.
TEST_F(HouseAdsTest, AnInterstitialFollowsTheWindowAsItIsResized) {
    use(adSettings());
    ads->init();
    nextFrame();
    ads->showInterstitial();
    engine::Group* view = adView();
    ASSERT_NE(view, nullptr);
    engine::Stage& stage = h.app->stage();
    // Inside the loop h is the window height and hides the fixture's app, which is why the stage
    // was fetched beforehand.
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{540, 960}, std::pair{800, 1600}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        stage.setWindowSize(w, h);
        const float left = stage.screenOriginX(), top = stage.screenOriginY();
        const float right = left + stage.visibleWidth(), bottom = top + stage.visibleHeight();
        engine::DisplayObject* back = named(*view, "houseAdBack");
        ASSERT_NE(back, nullptr);
        // Read right after the resize with no frame in between, so the layout has to follow within
        // setWindowSize.
        const engine::Bounds b = back->contentBounds();
        EXPECT_NEAR(b.xMin, left, 0.01);
        EXPECT_NEAR(b.yMin, top, 0.01);
        EXPECT_NEAR(b.xMax, right, 0.01);
        EXPECT_NEAR(b.yMax, bottom, 0.01);
        const engine::Bounds c = named(*view, "houseAdClose")->contentBounds();
        EXPECT_NEAR(c.xMax, right - 18, 0.01);
        EXPECT_NEAR(c.yMin, top + 18, 0.01);
    }
    // Grown again, the close button in its new corner closes it.
    stage.setWindowSize(1920, 1080);
    const engine::Bounds c = named(*view, "houseAdClose")->contentBounds();
    // The button must lie past x = 540, so the tap also proves that its touch area moved along
    // with its picture.
    ASSERT_GT(c.xMin, 540);
    tap((c.xMin + c.xMax) / 2, (c.yMin + c.yMax) / 2);
    EXPECT_EQ(adView(), nullptr);
    stage.setWindowSize(540, 960);  // nothing left to lay out
    nextFrame();
}

TEST_F(HouseAdsTest, ALocationShowsOncePerCaching) {
    use(adSettings());
    ads->init();
    // Called before any frame has run: a location is ready as soon as init returns, even though
    // its caching event is printed later.
    ads->showInterstitial();
    nextFrame();
    ASSERT_NE(adView(), nullptr);
    // Releasing Escape closes the advertisement as its button does.
    h.app->input().key("Escape", engine::KeyPhase::up);
    EXPECT_EQ(adView(), nullptr);
    nextFrame();

    ads->showInterstitial();
    EXPECT_EQ(adView(), nullptr);
    EXPECT_EQ(nextFrame(),
              "name=didFailToLoadInterstitial\nlocation=interstitial\nerror=notReady\n");
    ads->init();  // the next run's scene caches again
    nextFrame();
    ads->showInterstitial();
    EXPECT_NE(adView(), nullptr);
    nextFrame();
}

TEST_F(HouseAdsTest, ResumeStartsTheSessionAgain) {
    use(adSettings());
    ads->init();
    nextFrame();
    ads->onResume();
    // A restart reports a new session and not a second initialization, and nothing is cached
    // again.
    EXPECT_EQ(nextFrame(), "name=didStartSession\nstatus=ok\n");
    ads->showMoreApps();
    EXPECT_NE(adView(), nullptr) << "what was cached stays ready";
    EXPECT_EQ(nextFrame(), "name=didDisplayMoreApps\nlocation=moreApps\n");
}

}  // namespace
}  // namespace online
