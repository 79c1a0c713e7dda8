/*
 * Drives a scene manager by hand and checks which events its scenes get, in what order, and how
 * their views are left. Requests to change or remove a scene are queued and carried out by
 * processPending(), so a test asks first and processes after. The scenes write each event to a log
 * shared with the fixture, and hooks let a test make further requests from inside an event. Time
 * is a plain number the tests move, which makes the states halfway through an effect exact.
 */
#include "engine/scenes.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/display.h"
#include "engine/stage.h"
#include "engine/transitions.h"

namespace engine {
namespace {

using Log = std::vector<std::string>;
using Hook = std::function<void(const SceneEvent&)>;

// Writes every event it gets to the log, e.g. "a show will"; hooks add behaviour per event.
class RecordingScene : public Scene {
  public:
    // The log and the hooks belong to the fixture and are held by reference, so hooks set after a
    // scene was built still take effect.
    RecordingScene(Log& log, std::map<std::string, Hook>& hooks) : log_(log), hooks_(hooks) {}
    void create(const SceneEvent& e) override { record("create", e); }
    void show(const SceneEvent& e) override { record(std::string("show ") + toString(e.phase), e); }
    void hide(const SceneEvent& e) override { record(std::string("hide ") + toString(e.phase), e); }
    void destroy(const SceneEvent& e) override { record("destroy", e); }

  private:
    // The entry is written before the hook runs, so whatever the hook logs comes after it. Params
    // are added to the logged text but not to the key, so a hook such as "a create" is found with
    // or without them.
    void record(const std::string& what, const SceneEvent& e) {
        const std::string key = name() + " " + what;
        log_.push_back(e.params ? key + " " + e.params->dump() : key);
        // Skips an empty hook, because calling an empty std::function throws.
        if (auto hook = hooks_.find(key); hook != hooks_.end() && hook->second) hook->second(e);
    }
    Log& log_;
    std::map<std::string, Hook>& hooks_;
};

class ScenesTest : public ::testing::Test {
  protected:
    ScenesTest() {
        // The factories run long after this loop. Each captures its name pointer by value, and
        // string literals live as long as the program.
        for (const char* name : {"a", "b", "c", "game", "retry"})
            scenes.registerScene(name, [this, name] {
                // Counts constructions, which tells a scene that was kept and shown again from one
                // that was built anew.
                ++built[name];
                return std::make_unique<RecordingScene>(log, hooks);
            });
    }
    // Without an effect the whole change is over when this returns; with one, the "did" events
    // wait for later calls to advanceTo().
    void go(const std::string& name, GotoOptions options = {}) {
        scenes.gotoScene(name, std::move(options));
        scenes.processPending(now);
    }
    // Advances the game time as the frames do: transitions, then the queued requests.
    void advanceTo(double ms) {
        now = ms;
        transitions.step(now);
        scenes.processPending(now);
    }
    // Returns the log and empties it, so the next check sees only the events since this call.
    Log take() { return std::exchange(log, {}); }

    // Declared first: the manager's destructor still calls the scenes' destroy handlers.
    Log log;
    // Must outlive the manager as well, since the scenes look up hooks on every event.
    std::map<std::string, Hook> hooks;
    std::map<std::string, int> built;
    Clock clock;
    Stage stage{clock};
    Transitions transitions;
    SceneManager scenes{stage, transitions};
    double now = 0;
};

TEST_F(ScenesTest, RequestsWaitForProcessing) {
    scenes.gotoScene("a");
    EXPECT_TRUE(log.empty());
    // A request alone does not change the current scene.
    EXPECT_EQ(scenes.currentName(), "");
    EXPECT_EQ(scenes.current(), nullptr);
    scenes.processPending(0);
    EXPECT_EQ(take(), (Log{"a create", "a show will", "a show did"}));
    EXPECT_EQ(scenes.currentName(), "a");
    Scene* a = scenes.current();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->view().parent(), &stage.root());
    EXPECT_TRUE(a->view().visible());
}

TEST_F(ScenesTest, EventOrderBetweenScenesAndReentryOfAHiddenOne) {
    go("a");
    take();
    go("b");
    // The new scene is created before the old one hears that it is leaving, and both "will" events
    // come before either "did".
    EXPECT_EQ(take(), (Log{"b create", "a hide will", "b show will", "a hide did", "b show did"}));
    Scene* a = scenes.find("a");
    Scene* b = scenes.find("b");
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->view().visible());  // left, not removed: built and hidden
    EXPECT_TRUE(b->view().visible());
    EXPECT_EQ(stage.root().indexOf(&b->view()), 1);  // on top

    go("a");
    EXPECT_EQ(take(), (Log{"b hide will", "a show will", "b hide did", "a show did"}));
    // A scene that was only hidden is shown again without a second create.
    EXPECT_EQ(built["a"], 1);
    EXPECT_EQ(stage.root().indexOf(&a->view()), 1);  // brought back on top
}

TEST_F(ScenesTest, ParamsReachCreateAndShow) {
    GotoOptions options;
    options.params = nlohmann::json{{"menuScene", "sceneMenu"}};
    go("a", options);
    EXPECT_EQ(take(), (Log{R"(a create {"menuScene":"sceneMenu"})",
                           R"(a show will {"menuScene":"sceneMenu"})",
                           R"(a show did {"menuScene":"sceneMenu"})"}));
    // Params belong to a single request: neither the hide of "a" nor the events of "b" carry the
    // earlier ones.
    go("b");
    EXPECT_EQ(take(), (Log{"b create", "a hide will", "b show will", "a hide did", "b show did"}));
}

TEST_F(ScenesTest, GoingToTheCurrentSceneHidesAndShowsItAgain) {
    go("a");
    take();
    go("a");
    // With one scene on both sides, the hide is completed before the show starts, unlike the
    // interleaved order between two scenes.
    EXPECT_EQ(take(), (Log{"a hide will", "a hide did", "a show will", "a show did"}));
    EXPECT_TRUE(scenes.current()->view().visible());
    EXPECT_EQ(built["a"], 1);
}

TEST_F(ScenesTest, RequestMadeInsideAHandlerRunsAfterItReturns) {
    hooks["a create"] = [&](const SceneEvent&) {
        scenes.gotoScene("b");
        log.push_back("a create returns");
    };
    // A request from the last event of a change is still picked up by the processing call that is
    // running.
    hooks["b show did"] = [&](const SceneEvent&) { scenes.gotoScene("c"); };
    go("a");
    // All in the one processing call, each change after the one that asked for it.
    EXPECT_EQ(take(), (Log{"a create", "a create returns", "a show will", "a show did", "b create",
                           "a hide will", "b show will", "a hide did", "b show did", "c create",
                           "b hide will", "c show will", "b hide did", "c show did"}));
    EXPECT_EQ(scenes.currentName(), "c");
}

TEST_F(ScenesTest, RemoveSceneDestroysThenRemovesItsView) {
    go("a");
    go("b");
    // Fetched before the removal, as find("a") answers null afterwards and the view's state is
    // still to be checked.
    Group* aView = &scenes.find("a")->view();
    hooks["a destroy"] = [&](const SceneEvent&) {
        log.push_back(aView->isRemoved() ? "view already gone" : "view still there");
    };
    take();
    scenes.removeScene("a");
    scenes.removeScene("nothing");  // unknown names are ignored
    scenes.processPending(0);
    // The destroy handler can still use the view, which leaves the stage only after the handler
    // returns.
    EXPECT_EQ(take(), (Log{"a destroy", "view still there"}));
    EXPECT_TRUE(aView->isRemoved());
    EXPECT_EQ(scenes.find("a"), nullptr);

    go("a");  // built anew
    EXPECT_EQ(take(), (Log{"a create", "b hide will", "a show will", "b hide did", "a show did"}));
    EXPECT_EQ(built["a"], 2);
}

TEST_F(ScenesTest, RemovingTheCurrentSceneLeavesNone) {
    go("a");
    take();
    scenes.removeScene("a");
    scenes.processPending(0);
    EXPECT_EQ(take(), (Log{"a destroy"}));
    EXPECT_EQ(scenes.currentName(), "");
    EXPECT_EQ(scenes.current(), nullptr);
    go("b");  // no hide for a scene that is gone
    EXPECT_EQ(take(), (Log{"b create", "b show will", "b show did"}));
}

TEST_F(ScenesTest, RemoveHiddenFromCreateRemovesTheSceneJustLeft) {
    go("a");
    go("b");
    take();
    // At this point "a" is hidden and "b" is still current. The removal waits until the change is
    // over, so it takes "b" too, while "c" has become current and stays.
    hooks["c create"] = [&](const SceneEvent&) { scenes.removeHidden(); };
    go("c");
    EXPECT_EQ(take(), (Log{"c create", "b hide will", "c show will", "b hide did", "c show did",
                           "a destroy", "b destroy"}));
    EXPECT_EQ(scenes.find("a"), nullptr);
    EXPECT_EQ(scenes.find("b"), nullptr);
    EXPECT_EQ(scenes.currentName(), "c");
}

// Restarting goes through a second scene: "retry" removes the hidden game and asks for it again as
// soon as it is shown. One go("retry") therefore runs two full changes and ends in a newly built
// game.
TEST_F(ScenesTest, RetryRestartsTheGameTwiceWhetherRetryStaysBuiltOrNot) {
    for (bool gameRemovesHidden : {false, true}) {
        SCOPED_TRACE(gameRemovesHidden ? "retry removed in between" : "retry stays built");
        // Starts the second pass from nothing; the manager can be used again after destroyAll().
        scenes.destroyAll();
        built.clear();
        hooks.clear();
        hooks["retry show did"] = [&](const SceneEvent&) {
            // The order matters: with the removal queued first, the next request finds no game and
            // has to build one.
            scenes.removeScene("game");
            scenes.gotoScene("game");
        };
        if (gameRemovesHidden)
            hooks["game create"] = [&](const SceneEvent&) { scenes.removeHidden(); };
        go("game");
        for (int restart = 1; restart <= 2; ++restart) {
            take();
            go("retry");
            Log expected;
            // The first restart always builds "retry". The second does so only if the new game had
            // removed it.
            if (restart == 1 || gameRemovesHidden) expected.push_back("retry create");
            for (const char* e :
                 {"game hide will", "retry show will", "game hide did", "retry show did",
                  "game destroy", "game create", "retry hide will", "game show will",
                  "retry hide did", "game show did"})
                expected.push_back(e);
            // Comes last, since "retry" is still leaving when the game's create handler asks for
            // the removal.
            if (gameRemovesHidden) expected.push_back("retry destroy");
            EXPECT_EQ(take(), expected) << "restart " << restart;
            EXPECT_EQ(scenes.currentName(), "game");
            // One build from the first go("game") and one for each restart so far.
            EXPECT_EQ(built["game"], restart + 1);
            EXPECT_EQ(scenes.find("retry") != nullptr, !gameRemovesHidden);
            EXPECT_TRUE(scenes.current()->view().visible());
        }
    }
}

TEST_F(ScenesTest, FadeRunsOutThenInAndDelaysTheDidEvents) {
    go("a");
    take();
    // The 400 ms are shared by both halves: "a" fades out until 200, then "b" fades in until 400.
    go("b", GotoOptions{SceneEffect::fade, 400, std::nullopt});
    EXPECT_EQ(take(), (Log{"b create", "a hide will", "b show will"}));
    EXPECT_TRUE(scenes.inTransition());
    // The entering scene counts as current from the start of the effect, not from its end.
    EXPECT_EQ(scenes.currentName(), "b");
    Group& a = scenes.find("a")->view();
    Group& b = scenes.find("b")->view();
    advanceTo(100);
    // 100 of the first 200 ms have passed, so "a" is half faded while "b" has not started to
    // appear.
    EXPECT_NEAR(a.alpha(), 0.5, 1e-4);
    EXPECT_FLOAT_EQ(b.alpha(), 0);
    advanceTo(300);
    EXPECT_FLOAT_EQ(a.alpha(), 0);
    EXPECT_NEAR(b.alpha(), 0.5, 1e-4);
    EXPECT_TRUE(log.empty());
    advanceTo(400);
    EXPECT_EQ(take(), (Log{"a hide did", "b show did"}));
    EXPECT_FALSE(scenes.inTransition());
    EXPECT_FALSE(a.visible());
    EXPECT_FLOAT_EQ(a.alpha(), 1);  // reset for its next entry
    EXPECT_FLOAT_EQ(b.alpha(), 1);
}

TEST_F(ScenesTest, CrossFadeAndSlidesMoveBothViews) {
    struct Case {
        SceneEffect effect;
        // Expected positions and alphas of the entering and leaving views at 100 of 200 ms.
        float inX, inY, outX, outY, inAlpha, outAlpha;  // halfway
    };
    const float w = stage.visibleWidth(), h = stage.visibleHeight();
    // The out-quad curve has covered 0.75 of the way at half time, so 0.25 is left. For slideLeft
    // the entering view is then a quarter of the width from its place, and the leaving one has
    // moved three quarters of it away. The cross-fade's alphas are not eased and stand at 0.5.
    const float eased = 1 - static_cast<float>(ease(Easing::outQuad, 0.5));  // what is left
    const Case cases[] = {
        {SceneEffect::crossFade, 0, 0, 0, 0, 0.5f, 0.5f},
        {SceneEffect::slideLeft, w * eased, 0, -w * (1 - eased), 0, 1, 1},
        {SceneEffect::slideRight, -w * eased, 0, w * (1 - eased), 0, 1, 1},
        {SceneEffect::slideUp, 0, h * eased, 0, -h * (1 - eased), 1, 1},
        {SceneEffect::slideDown, 0, -h * eased, 0, h * (1 - eased), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.effect));
        scenes.destroyAll();
        // Each case runs on its own time from 0, so the same steps fit them all.
        now = 0;
        go("a");
        go("b", GotoOptions{c.effect, 200, std::nullopt});
        Group& a = scenes.find("a")->view();
        Group& b = scenes.find("b")->view();
        advanceTo(0);
        advanceTo(100);
        EXPECT_NEAR(b.x(), c.inX, 1e-3);
        EXPECT_NEAR(b.y(), c.inY, 1e-3);
        EXPECT_NEAR(a.x(), c.outX, 1e-3);
        EXPECT_NEAR(a.y(), c.outY, 1e-3);
        EXPECT_NEAR(b.alpha(), c.inAlpha, 1e-4);
        EXPECT_NEAR(a.alpha(), c.outAlpha, 1e-4);
        advanceTo(200);
        EXPECT_FALSE(scenes.inTransition());
        EXPECT_FLOAT_EQ(b.x(), 0);
        EXPECT_FLOAT_EQ(b.y(), 0);
        EXPECT_FLOAT_EQ(a.x(), 0);  // put back where it was
        EXPECT_FALSE(a.visible());
    }
}

TEST_F(ScenesTest, RemoveHiddenDuringAnEffectLetsTheLeavingSceneFinish) {
    go("a");
    take();
    // The request comes before the effect starts, with "a" still current. It must not cut the
    // effect short: "a" is destroyed only after its "hide did", and before "b" hears "show did".
    hooks["b create"] = [&](const SceneEvent&) { scenes.removeHidden(); };
    go("b", GotoOptions{SceneEffect::crossFade, 200, std::nullopt});
    EXPECT_EQ(take(), (Log{"b create", "a hide will", "b show will"}));
    ASSERT_NE(scenes.find("a"), nullptr);  // still fading out
    advanceTo(200);
    EXPECT_EQ(take(), (Log{"a hide did", "a destroy", "b show did"}));
    EXPECT_EQ(scenes.find("a"), nullptr);
}

TEST_F(ScenesTest, NewChangeDuringAnEffectFinishesItFirst) {
    go("a");
    GotoOptions params;
    params.effect = SceneEffect::fade;
    params.timeMs = 400;
    params.params = nlohmann::json{{"n", 1}};
    go("b", params);
    take();
    // No time has passed, so the fade is cut off at its start. Its outstanding "did" events are
    // still delivered, with the params of their own request, before "c" is created.
    go("c");
    EXPECT_EQ(take(), (Log{"a hide did", R"(b show did {"n":1})", "c create", "b hide will",
                           "c show will", "b hide did", "c show did"}));
    EXPECT_FALSE(scenes.inTransition());
    // The cut fade would have left "b" transparent; it is reset so that the scene can be shown
    // again.
    EXPECT_FLOAT_EQ(scenes.find("b")->view().alpha(), 1);
    advanceTo(1000);  // the cancelled effect leaves nothing behind
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(transitions.active(), 0u);
}

TEST_F(ScenesTest, UnknownSceneOrNoEffectIsHarmless) {
    go("a");
    take();
    go("nowhere");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(scenes.currentName(), "a");
    // With no effect the 300 ms are ignored.
    go("b", GotoOptions{SceneEffect::none, 300, std::nullopt});  // no effect: changes at once
    EXPECT_EQ(take(), (Log{"b create", "a hide will", "b show will", "a hide did", "b show did"}));
    EXPECT_FALSE(scenes.inTransition());
}

TEST_F(ScenesTest, DestroyAllDestroysEveryScene) {
    go("a");
    go("b");
    take();
    // Never processed, so "c" is not even created and does not appear among the destroyed scenes.
    scenes.gotoScene("c");  // queued and dropped
    scenes.destroyAll();
    Log got = take();
    // The test does not fix the order in which scenes are destroyed, so the entries are sorted
    // before comparing.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Log{"a destroy", "b destroy"}));
    EXPECT_EQ(scenes.currentName(), "");
    // Shows that the dropped request does not come back with the next processing call.
    scenes.processPending(0);
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace engine
