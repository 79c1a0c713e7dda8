// The ground: the start piece, which never moves, and the chain of segments, each a pair of
// images (the body's piece and a front strip) as wide as the visible area, overlapping the one
// before by half its width. Once the view scrolls, the rearmost pair moves to the front whenever
// the middle of the screen passes the front edge, so the ground never ends on the screen.
#pragma once

#include <array>
#include <functional>

#include "engine/display.h"
#include "engine/physics.h"
#include "engine/timers.h"
#include "game/run_rules.h"

namespace engine {
class App;
class CameraView;
}  // namespace engine

namespace game {

class RunArt;
struct RunState;

class GroundChain {
  public:
    // Every piece's contacts go to `onContact`.
    GroundChain(engine::App& app, RunArt& art, engine::CameraView& view, RunState& state,
                engine::CollisionHandler onContact);
    ~GroundChain();
    GroundChain(const GroundChain&) = delete;
    GroundChain& operator=(const GroundChain&) = delete;

    // The start piece's body, made after the rock's.
    void addStartBody();
    // Where the start's body stands (its pictures stand where the segments' pattern continues).
    float startLevel() const { return static_cast<float>(kStartGround0Y); }
    // Checked every frame once the view scrolls, with the world's x at the right edge of the
    // screen; a rock too fast to wait a frame advances it at once.
    void scheduleAdvance(double visibleRightX, float rockSpeedX);

  private:
    struct Piece {
        engine::Image* ground0 = nullptr;
        engine::Image* ground1 = nullptr;
    };
    void addBody(engine::Image& ground0, engine::Vec2 shift);
    void place(Piece& piece);
    void advance();

    engine::App& app_;
    RunState& state_;
    engine::CollisionHandler onContact_;
    float width_;  // of every piece: the visible width the run was built with
    Piece start_;
    std::array<Piece, kGroundSegments> segments_{};
    engine::TimerHandle advanceTimer_;
};

}  // namespace game
