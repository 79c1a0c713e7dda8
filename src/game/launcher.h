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
        std::function<void()> onLetGo;  // the stem's touch ended, with a launch or without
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

    // Aiming by the keys. A held arrow turns the stem a little every frame (-1 steeper, 1
    // flatter, 0 stops); a held Space grabs the stem as a touch on it does, and letting go
    // launches, unless the dialog came up in between.
    void turn(int direction);
    void grab();
    void letGo();

  private:
    class PowerBar;
    bool onStemTouch(const engine::TouchEvent& event);
    bool stemHoldsTouch(int touchId) const;
    void releaseStem();
    void launch();
    void turnStep();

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
    bool keyHolds_ = false;  // grabbed by the keys
    int turning_ = 0;
    engine::Subscription turnFrames_;
    int stemTouchId_ = 0;
    bool listening_ = false;
    float previousX_ = 0, previousY_ = 0;
};

}  // namespace game
