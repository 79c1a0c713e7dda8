// The run's camera: what the view shows of the world in each frame of a flight. Until the rock
// first passes the middle of the content area the view stays where the run was built; then it
// follows, holding the starting height while the rock is low and leading as it flies right fast
// (the rules are in run_rules). It moves once the physics step has moved the rock, so that the
// frame drawn shows the rock where the view wanted it, and the whole rock stays on the screen
// whatever its speed.
#pragma once

#include <optional>

#include "engine/geometry.h"
#include "engine/timers.h"

namespace engine {
class App;
class CameraView;
}  // namespace engine

namespace game {

class Rock;
class RunModel;

class RunCamera {
  public:
    RunCamera(engine::App& app, engine::CameraView& view, RunModel& run, const Rock& rock);
    RunCamera(const RunCamera&) = delete;
    RunCamera& operator=(const RunCamera&) = delete;

    // Each frame after the launch, from the frame handler: once the rock is past the middle of
    // the content area, or flies right fast enough for the view to lead, the view follows it, from
    // then on to the end of the run.
    void follow();
    // Whether the view has begun to scroll.
    bool scrolling() const;
    // The world's x at the right edge of the world's area, as the view last showed it.
    double visibleRightX() const;

  private:
    // After the physics step of each frame.
    void step();
    void keepRockOnScreen();

    engine::CameraView& view_;
    RunModel& run_;
    const Rock& rock_;
    // The area the world shows in (content units): the screen the run was built for, which a
    // window changed later does not move.
    engine::Bounds area_;
    // The rock's x at the last step.
    std::optional<float> lastX_;
    engine::Subscription afterPhysics_;
};

}  // namespace game
