// The booster: while the player holds a finger on the screen after the launch, a 25 ms step
// lifts the rock and drains the gauge, one full gauge a run.
#pragma once

#include "engine/input.h"
#include "engine/timers.h"

namespace engine {
class App;
}

namespace game {

class Hud;
class Rock;
class RunModel;

class Booster {
  public:
    Booster(engine::App& app, RunModel& run, Rock& rock, Hud& hud);

    // A touch on the screen after the launch, while no dialog is up.
    void touch(engine::TouchPhase phase);
    double energy() const { return energy_; }

  private:
    void step();

    RunModel& run_;
    Rock& rock_;
    Hud& hud_;
    // The energy left, in percent; the gauge's width shows it. Kept apart from the width so that
    // float widths do not add a step to a full gauge.
    double energy_ = 100;
    engine::TimerHandle timer_;
};

}  // namespace game
