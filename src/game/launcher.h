// The launcher: the root and the stem the rock rests on, the power bar whose marker swings until
// the launch, and the drag that turns the stem. Letting go of the stem launches; what a launch
// does to the rock and the run is the owner's, told through `onRelease` with the marker's offset.
#pragma once

#include <functional>
#include <memory>

#include "engine/display.h"
#include "engine/input.h"
#include "engine/timers.h"
#include "game/run_rules.h"

namespace engine {
class App;
class CameraView;
}  // namespace engine

namespace game {

class RunArt;
class RunModel;

class Launcher {
  public:
    struct Hooks {
        std::function<bool()> paused;                  // the pause dialog is up
        std::function<void()> onGrab;                  // a touch began on the stem
        std::function<void(double offset)> onRelease;  // the marker's x minus the bar's x
    };
    // The root and the stem in the view's middle layer; the power bar will go on `screen`.
    Launcher(engine::App& app, RunArt& art, engine::CameraView& view, engine::Group& screen,
             RunModel& run, Hooks hooks);
    ~Launcher();
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // The power bar over the rock and its swing, and the stem's drag: from then on the player
    // can aim and launch.
    void startAiming(const engine::DisplayObject& rock);
    void showPowerBar(bool shown);
    // The marker's x minus the bar's x; 0 before aiming starts.
    double powerOffset() const;

  private:
    class PowerBar;
    bool onStemTouch(const engine::TouchEvent& event);
    bool stemHoldsTouch(int touchId) const;
    void releaseStem();
    void launch();

    engine::App& app_;
    RunArt& art_;
    engine::Group& screen_;
    RunModel& run_;
    Hooks hooks_;
    engine::Image* root_ = nullptr;
    engine::Image* stem_ = nullptr;
    std::unique_ptr<PowerBar> powerBar_;

    // Aiming drag on the stem.
    bool stemHasFocus_ = false;
    int stemTouchId_ = 0;
    bool listening_ = false;
    float previousX_ = 0, previousY_ = 0;
};

}  // namespace game
