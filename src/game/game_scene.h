// The game scene "sceneGame": one run, from its set-up to its results. The scene composes the
// run's parts and routes events between them; each part builds its objects when it is made and
// removes them when it goes. Set-up follows the run's four steps: the instance is made, create,
// show "will" and show "did".
#pragma once

#include <memory>

#include "engine/focus_ring.h"
#include "engine/input.h"
#include "engine/scenes.h"
#include "engine/timers.h"
#include "game/run_art.h"
#include "game/run_probe.h"
#include "game/tutorial.h"
#include "upgrades/upgrade_rules.h"

namespace engine {
class App;
class CameraView;
class ClipGroup;
}  // namespace engine
namespace shell {
struct Context;
struct MusicHandle;
}  // namespace shell
namespace online {
struct Services;
}
namespace assets {
class Assets;
}

namespace game {

class Booster;
class Course;
class Hud;
class Launcher;
class PauseDialog;
class Rock;
class RunCamera;
class RunModel;
class RunSounds;

class GameScene final : public engine::Scene, private RunProbe {
  public:
    GameScene(shell::Context& context, online::Services& services, assets::Assets& assets,
              RunWatch& watch, TutorialProgress& tutorialProgress);
    ~GameScene() override;

    void create(const engine::SceneEvent& event) override;
    void show(const engine::SceneEvent& event) override;
    void hide(const engine::SceneEvent&) override {}
    void destroy(const engine::SceneEvent& event) override;
    void publish(nlohmann::json& out) const override;

  private:
    // RunProbe
    const RunModel& model() const override { return *model_; }
    const engine::DisplayObject* rock() const override;
    engine::Vec2 rockVelocity() const override;
    double powerOffset() const override;

    void showWill();
    void showDid();
    void enterFrame();
    void listenToFrames();
    void launch(double offset);
    void updateScore();
    void endRun();
    bool screenTouch(const engine::TouchEvent& event);
    void pauseIconTouch(const engine::TouchEvent& event);
    bool runKey(const engine::KeyEvent& event);
    void pause();
    void pauseUnseen();
    void resume();
    void restart();
    void quit();
    // The tutorial's moments that come with the flight, checked each frame while they matter.
    void reachFlightMoments(bool launchFrame);

    shell::Context& context_;
    engine::App& app_;
    online::Services& services_;
    RunWatch& watch_;
    assets::Assets& assets_;
    TutorialProgress& tutorialProgress_;
    RunArt art_;
    // Read as the instance is made.
    upgrades::UpgradeLevels levels_;

    engine::ClipGroup* world_ = nullptr;
    engine::CameraView* cameraView_ = nullptr;
    engine::Image* background_ = nullptr;
    std::shared_ptr<shell::MusicHandle> gameMusic_;
    std::unique_ptr<RunModel> model_;
    std::unique_ptr<RunSounds> sounds_;
    std::unique_ptr<Rock> rock_;
    std::unique_ptr<RunCamera> camera_;
    std::unique_ptr<Course> course_;
    std::unique_ptr<Hud> hud_;
    std::unique_ptr<Launcher> launcher_;
    std::unique_ptr<PauseDialog> dialog_;
    std::unique_ptr<engine::FocusRing> dialogRing_;  // goes before the dialog
    engine::ListenerId keys_ = 0;
    bool spaceHeld_ = false;  // Space (A) pressed in the play: its release is the play's too
    bool pauseKeyHeld_ = false;
    std::unique_ptr<Booster> booster_;
    std::unique_ptr<Tutorial> tutorial_;
    engine::Subscription frameListener_;
    engine::Subscription climbBound_;
    engine::Subscription lifecycle_;
    engine::Subscription relayout_;  // of the background
    // Set by the launch until the per-frame handler has run once after it.
    bool launchFrame_ = false;
};

// A fresh run each time the scene manager builds "sceneGame"; each shows itself in `watch`, and
// all share what the tutorial has shown.
std::unique_ptr<engine::Scene> makeGameScene(shell::Context& context, online::Services& services,
                                             assets::Assets& assets, RunWatch& watch,
                                             TutorialProgress& tutorialProgress);

}  // namespace game
