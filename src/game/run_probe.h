// A run seen from outside, read-only: what autoplay, the tests and the benchmarks may know of
// the run in play besides what the screen shows.
#pragma once

#include "engine/geometry.h"

namespace engine {
class DisplayObject;
}

namespace game {

class RunModel;

class RunProbe {
  public:
    virtual const RunModel& model() const = 0;
    // The rock's sprite; nullptr until the run has shown itself.
    virtual const engine::DisplayObject* rock() const = 0;
    virtual engine::Vec2 rockVelocity() const = 0;
    // The power marker's x minus the bar's x.
    virtual double powerOffset() const = 0;

  protected:
    ~RunProbe() = default;
};

// Where the run in play shows itself: whoever registers the game scene owns one and hands it to
// every run it makes; a run is in it from its making to its end.
class RunWatch {
  public:
    const RunProbe* current() const { return current_; }

  private:
    friend class GameScene;
    const RunProbe* current_ = nullptr;
};

}  // namespace game
