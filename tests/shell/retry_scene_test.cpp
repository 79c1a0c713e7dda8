#include "shell/retry_scene.h"

#include <gtest/gtest.h>

#include "shell/headless_app.h"
#include "shell/scene_names.h"

namespace {

struct Counts {
    int created = 0, destroyed = 0;
};

// The counters sit outside the scene because each restart makes a new instance, and the totals
// must span all of them.
class CountingScene : public engine::Scene {
  public:
    explicit CountingScene(Counts& counts) : counts_(counts) {}
    void create(const engine::SceneEvent& event) override {
        ++counts_.created;
        // The game scene has to be entered without parameters, on the first start and after each
        // restart.
        EXPECT_EQ(event.params, nullptr);
    }
    void destroy(const engine::SceneEvent&) override { ++counts_.destroyed; }

  private:
    Counts& counts_;
};

// A restart removes the old run and builds a new one, the second time like the first, whether
// "retry" is still built or was removed in between.
TEST(RetryScene, EveryRestartBuildsAFreshGameScene) {
    shell_test::HeadlessApp h;
    ASSERT_TRUE(h.ok);
    Counts counts;
    auto& scenes = h.app->scenes();
    scenes.registerScene(shell::scene::game,
                         [&] { return std::make_unique<CountingScene>(counts); });
    scenes.registerScene(shell::scene::retry,
                         [&] { return std::make_unique<shell::RetryScene>(scenes); });

    scenes.gotoScene(shell::scene::game);
    h.app->runFrame();
    ASSERT_EQ(counts.created, 1);

    for (int restart = 1; restart <= 3; ++restart) {
        // The last round starts with the retry scene removed, so it has to be built again by its
        // factory.
        if (restart == 3) scenes.removeScene(shell::scene::retry);
        scenes.gotoScene(shell::scene::retry);
        // A scene change takes effect while frames run, and a restart needs two changes: to retry
        // and from there to game.
        for (int frame = 0; frame < 3; ++frame) h.app->runFrame();
        EXPECT_EQ(scenes.currentName(), shell::scene::game) << restart;
        // After restart 2, for example, 3 scenes were created and 2 destroyed, which leaves
        // exactly one alive.
        EXPECT_EQ(counts.created, 1 + restart) << restart;
        EXPECT_EQ(counts.destroyed, restart) << restart;
    }
}

}  // namespace
