// The physics world of a run in flight, built twice: straight on Box2D and through
// engine::Physics, so that a game-frame benchmark can state its cost as a ratio of one raw step.
#pragma once

#include <box2d/box2d.h>

#include <memory>

#include "engine/clock.h"
#include "engine/physics.h"
#include "engine/stage.h"

namespace bench {

// Ground 15 static polygons, launcher 2, the rock (a dynamic 8-gon), 6 mud sensors, 10 mushroom
// dynamic sensors with gravity scale 0, 10 power-up and 6 leaf-point static circle sensors.
struct RawRunWorld {
    RawRunWorld();
    void step();  // one frame of world substeps, as the engine steps them; relaunches the rock now
                  // and then

    b2World world;
    b2Body* rock = nullptr;
    int steps = 0;
};

// The same bodies on display objects, stepped by engine::Physics::step (contacts dispatched to
// handlers that do nothing, positions copied to the objects).
struct EngineRunWorld {
    EngineRunWorld();
    void step();

    engine::Clock clock;
    engine::Stage stage{clock};
    engine::Physics physics;
    engine::Body* rock = nullptr;
    int steps = 0;
};

// A copy of another world made straight on Box2D: every body with its type, fixtures, place,
// velocities and flags, in the same order. A game frame's cost is weighed against a step of it.
struct MirrorWorld {
    MirrorWorld();
    void copy(const b2World& from);  // replaces every body
    void step();                     // one frame of world substeps, as the engine steps them

    b2World world;
};

}  // namespace bench
