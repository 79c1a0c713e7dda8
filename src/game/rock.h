// The rock: its sprite in the camera view's front layer, its body, its sequences, and the forces
// the run applies to it.
#pragma once

#include "engine/display.h"
#include "engine/geometry.h"
#include "game/run_rules.h"

namespace engine {
class Body;
class Physics;
}  // namespace engine

namespace game {

class RunArt;

class Rock {
  public:
    Rock(RunArt& art, engine::Group& layer);
    ~Rock();
    Rock(const Rock&) = delete;
    Rock& operator=(const Rock&) = delete;

    // Its body, at the start (115, 746), turned to rest flat on the stem and held so until
    // letTurn(): made once the course's bodies exist.
    void makeBody(engine::Physics& physics, float bounce);
    // From the start to its drop point over the launcher, never to sleep again.
    void drop();
    // From the first aiming touch on, the rock turns (and rolls) with what acts on it.
    void letTurn();

    engine::Sprite& sprite() const { return *sprite_; }
    bool is(const engine::DisplayObject* object) const { return object == sprite_; }
    float x() const { return sprite_->x(); }
    float y() const { return sprite_->y(); }
    engine::Vec2 velocity() const;
    // The body's position, which a contact handler reads at the same moment as the velocity
    // (the sprite catches up once the contacts are dispatched).
    engine::Vec2 bodyPosition() const;
    void applyForce(Force force);
    // After each physics substep, once clear of the launcher: the vertical speed brought within
    // the bound on the climb.
    void holdClimbBound();
    // A mushroom has thrown it: the climb that follows has a bound of its own.
    void thrown() { climbBound_.thrown(); }

    void play(const char* sequence);
    // "normal", paused on its first frame.
    void rest();
    bool isPlaying() const { return sprite_->isPlaying(); }
    void pause() { sprite_->pause(); }

  private:
    engine::Sprite* sprite_ = nullptr;
    engine::Body* body_ = nullptr;
    ClimbBound climbBound_;
};

}  // namespace game
