// Rigid bodies over Box2D 2.4. Scale: 30 content units = 1 metre. Shapes are given in content
// units relative to the object's position; density is per square metre; forces are in newtons
// and act for the next frame only; velocities are read and set in content units per second;
// gravity is in m/s^2 with y down.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "engine/geometry.h"
#include "engine/timers.h"

class b2World;

namespace engine {

class DisplayObject;

enum class BodyType { staticBody, dynamicBody, kinematicBody };
enum class ContactPhase { began, ended };
const char* toString(ContactPhase phase);  // "began", "ended"

struct ShapeDef {
    std::vector<Vec2> outline;  // convex polygon of 3 to 8 points, or
    float radius = 0;           // a circle when radius > 0
    float friction = 0.2f;
    float density = 1;  // per square metre
    float bounce = 0;   // restitution
    bool sensor = false;
};

struct Collision {
    ContactPhase phase = ContactPhase::began;
    DisplayObject* self = nullptr;  // the object the handler belongs to
    DisplayObject* other = nullptr;
};
using CollisionHandler = std::function<void(const Collision&)>;

// A body attached to a display object: it lives at the object's x and y (in the parent's
// coordinates) and its angle is the object's rotation. The object's position is the body's
// origin, so changing the anchor later moves the picture, not the body.
class Body {
  public:
    virtual ~Body() = default;
    virtual DisplayObject& object() const = 0;
    virtual BodyType type() const = 0;
    virtual float mass() const = 0;  // kilograms
    // Where the body is now, in its object's coordinates: during the dispatch of a step's
    // contacts the object still shows where the step began.
    virtual Vec2 position() const = 0;
    virtual Vec2 linearVelocity() const = 0;  // content units per second
    virtual void setLinearVelocity(Vec2 v) = 0;
    virtual float angularVelocity() const = 0;  // degrees per second, clockwise
    virtual void setAngularVelocity(float degreesPerSecond) = 0;
    virtual void applyForce(Vec2 newtons) = 0;  // at the centre of mass, for the next frame
    virtual void setGravityScale(float scale) = 0;
    virtual void setSleepingAllowed(bool allowed) = 0;
    // A body with a fixed rotation keeps its angle whatever acts on it.
    virtual void setFixedRotation(bool fixed) = 0;
    virtual bool awake() const = 0;
    virtual void setAwake(bool awake) = 0;
    virtual void setBounce(float restitution) = 0;  // every shape of the body
    virtual void setActive(bool active) = 0;
    virtual void setCollisionHandler(CollisionHandler handler) = 0;
};

class Physics {
  public:
    // A frame steps the world in four substeps of 1/120 s: Box2D moves a body at most 2 metres a
    // step, so one step of 1/30 s would cap every speed at 1,800 units a second; four raise the
    // cap to 7,200.
    static constexpr int kSubsteps = 4;
    static constexpr float kSubstepSeconds = 1.0f / 120;
    static constexpr int kVelocityIterations = 8;
    static constexpr int kPositionIterations = 3;

    Physics();  // paused, gravity (0, 9.8)
    ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    void start();
    void pause();  // while paused, step() does nothing
    bool running() const;
    void setGravity(float gx, float gy);  // m/s^2, y down
    Vec2 gravity() const;

    // Gives the body, owned by the physics layer and destroyed with the object (or removeBody).
    // An object that already has a body gets a new one. Gives nullptr, after one line on stderr,
    // when a shape is not a circle nor a convex polygon of 3 to 8 distinct points.
    Body* addBody(DisplayObject& object, BodyType type, const std::vector<ShapeDef>& shapes);
    void removeBody(DisplayObject& object);
    Body* bodyOf(const DisplayObject& object) const;
    size_t bodyCount() const;

    // Frame step 6, while running: the substeps, with every force applied since the last frame
    // held over all of them (the same impulse as one step of 1/30 s); then the contacts that
    // began or ended in any substep are dispatched once, in the order Box2D reported them, to
    // the handlers of both bodies; then dynamic and kinematic bodies' positions and angles are
    // copied to their objects. Handlers may apply forces and remove objects: a body
    // removed during dispatch gets no further events, nor does its partner for that contact.
    // Contacts ended by removing a body or deactivating it are not reported.
    void step();
    // A rule of the game applied after each substep, such as a bound on a body's speed: one rule
    // at a time, in force while its subscription lasts (ended outside the rule, not from it).
    Subscription afterEachSubstep(std::function<void()> rule);
    // Removes every body (a new run starts with an empty world).
    void clear();

    // The Box2D world underneath, for benchmarks that weigh a step against Box2D's own.
    const b2World& box2dWorld() const;
    // How long the last step spent inside Box2D's own stepping of this world.
    std::chrono::nanoseconds lastWorldStepTime() const { return lastWorldStep_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::chrono::nanoseconds lastWorldStep_{0};
};

}  // namespace engine
