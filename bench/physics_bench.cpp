// One physics step of a run in flight: Box2D alone, and through the engine's physics layer.
#include "physics_bench.h"

#include <benchmark/benchmark.h>

#include <vector>

#include "engine/display.h"
#include "game/outlines.h"

namespace bench {

namespace {

using engine::Vec2;

constexpr float kScale = 30;  // content units per metre
// The spacing of the ground pieces derives from this: after the first, one starts every half
// width, 270 units.
constexpr float kVisibleWidth = 540;
constexpr int kRelaunchEvery = 150;  // five seconds of flight, then the rock is thrown again
constexpr Vec2 kLaunchAt{230, 646};
// Gravity is +9.8 in y, so y grows downwards and the negative component throws the rock up. At 30
// units a metre this is about (20, -16.7) metres a second.
constexpr Vec2 kLaunchVelocity{600, -500};  // content units per second

// The game's own outlines, so that the benchmark measures the world a run really has.
const std::vector<Vec2>& kRock = game::kRockOutline;
const std::vector<Vec2>& kGround = game::kGroundOutline;
const std::vector<Vec2>& kLauncherRoot = game::kRootOutline;
const std::vector<Vec2>& kLauncherStem = game::kStemOutline;
const std::vector<Vec2>& kMud = game::kMudOutline;
const std::vector<Vec2>& kMushroom = game::kMushroomOutline;

// The one recipe both worlds are built from, in content units, so that raw and engine steps
// simulate the same bodies.
struct Piece {
    Vec2 at;
    b2BodyType type;
    // Borrowed, not owned: the outline has to outlive the piece.
    const std::vector<Vec2>* outline;  // nullptr: a pick-up's circle
    float friction, bounce;
    bool sensor;
    float gravityScale = 1;
};

// Every body of a run, where a run in flight has them.
std::vector<Piece> runPieces() {
    std::vector<Piece> pieces;
    pieces.push_back({{269.5f, 915}, b2_staticBody, &kGround, 0.3f, 0.2f, false});
    // Centres run from 540 (i = 0) to 540 * 7.5 = 4050 (i = 13), 270 units apart.
    for (int i = 0; i < 14; ++i)
        pieces.push_back({{kVisibleWidth * (1 + 0.5f * static_cast<float>(i)), 913},
                          b2_staticBody,
                          &kGround,
                          0.3f,
                          0.2f,
                          false});
    pieces.push_back({{136, 850}, b2_staticBody, &kLauncherRoot, 1, 0, false});
    pieces.push_back({{150, 785}, b2_staticBody, &kLauncherStem, 1, 0.2f, false});
    for (int i = 0; i < 6; ++i)
        pieces.push_back(
            {{900 + 700 * static_cast<float>(i), 900}, b2_staticBody, &kMud, 1, 0, true});
    // Sensors get no contact response, so nothing would hold these dynamic bodies up: gravity
    // scale 0 keeps them at their height.
    for (int i = 0; i < 10; ++i)
        pieces.push_back({{1200 + 800 * static_cast<float>(i), 853},
                          b2_dynamicBody,
                          &kMushroom,
                          0.3f,
                          0.3f,
                          true,
                          0});
    for (int i = 0; i < 10; ++i)
        pieces.push_back(
            {{1000 + 600 * static_cast<float>(i), 400}, b2_staticBody, nullptr, 1, 0, true});
    for (int i = 0; i < 6; ++i)
        pieces.push_back(
            {{1500 + 900 * static_cast<float>(i), 500}, b2_staticBody, nullptr, 1, 0, true});
    return pieces;
}

// Box2D works in metres, so position, outline and radius are each divided by kScale here. The
// shapes can be locals because CreateFixture clones the one it is given; the world owns the
// returned body.
b2Body* makeRaw(b2World& world, const Piece& p) {
    b2BodyDef def;
    def.type = p.type;
    def.position.Set(p.at.x / kScale, p.at.y / kScale);
    def.gravityScale = p.gravityScale;
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape polygon;
    b2CircleShape circle;
    b2FixtureDef fixture;
    if (p.outline) {
        std::vector<b2Vec2> points;
        for (Vec2 v : *p.outline) points.emplace_back(v.x / kScale, v.y / kScale);
        // Set builds the convex hull of the points, so an outline must be convex to keep its form,
        // and it may have no more than b2_maxPolygonVertices points.
        polygon.Set(points.data(), static_cast<int32>(points.size()));
        fixture.shape = &polygon;
    } else {
        circle.m_radius = game::kPickUpRadius / kScale;
        fixture.shape = &circle;
    }
    fixture.friction = p.friction;
    fixture.density = 1;
    fixture.restitution = p.bounce;
    fixture.isSensor = p.sensor;
    body->CreateFixture(&fixture);
    return body;
}

// Whatever is not dynamic becomes static, which suits runPieces, as it uses just those two types.
// A kinematic piece would need its own case.
engine::BodyType engineType(b2BodyType type) {
    return type == b2_dynamicBody ? engine::BodyType::dynamicBody : engine::BodyType::staticBody;
}

}  // namespace

RawRunWorld::RawRunWorld() : world(b2Vec2(0, 9.8f)) {
    for (const Piece& p : runPieces()) makeRaw(world, p);
    rock = makeRaw(world, {kLaunchAt, b2_dynamicBody, &kRock, 0.4f, 0.2f, false});
    // A rock that came to rest before its next launch would otherwise fall asleep, and the
    // remaining steps would measure a cheaper world.
    rock->SetSleepingAllowed(false);
}

void RawRunWorld::step() {
    // The counter is tested before it is raised, so the very first step launches the rock, and
    // then the 151st, the 301st and so on.
    if (steps++ % kRelaunchEvery == 0) {
        // Place, angle and linear velocity are reset; the angular velocity carries over from the
        // last flight.
        rock->SetTransform(b2Vec2(kLaunchAt.x / kScale, kLaunchAt.y / kScale), 0);
        rock->SetLinearVelocity(b2Vec2(kLaunchVelocity.x / kScale, kLaunchVelocity.y / kScale));
    }
    // The step length, substep count and iterations are the engine's own constants, so a change to
    // them reaches the raw figure too and the comparison stays fair.
    for (int i = 0; i < engine::Physics::kSubsteps; ++i) {
        world.Step(engine::Physics::kSubstepSeconds, engine::Physics::kVelocityIterations,
                   engine::Physics::kPositionIterations);
    }
}

EngineRunWorld::EngineRunWorld() {
    physics.setGravity(0, 9.8f);
    physics.start();
    auto add = [&](const Piece& p) {
        // The rectangle just gives the body a display object to move; the collision shape comes
        // from the piece's outline or radius below.
        auto* object = stage.root().add<engine::Rect>(10.0f, 10.0f);
        object->setPosition(p.at.x, p.at.y);
        engine::ShapeDef shape;
        if (p.outline)
            shape.outline = *p.outline;
        else
            shape.radius = game::kPickUpRadius;
        shape.friction = p.friction;
        shape.bounce = p.bounce;
        shape.sensor = p.sensor;
        // Unlike in makeRaw, nothing is divided by kScale: the engine's layer is given content
        // units.
        engine::Body* body = physics.addBody(*object, engineType(p.type), {shape});
        body->setGravityScale(p.gravityScale);
        body->setCollisionHandler([](const engine::Collision&) {});
        return body;
    };
    for (const Piece& p : runPieces()) add(p);
    rock = add({kLaunchAt, b2_dynamicBody, &kRock, 0.4f, 0.2f, false});
    rock->setSleepingAllowed(false);
}

void EngineRunWorld::step() {
    if (steps++ % kRelaunchEvery == 0) {
        // The relaunch moves the display object, not the body, and gives the body its velocity;
        // both come before physics.step, so this frame already flies from the launch point.
        rock->object().setPosition(kLaunchAt.x, kLaunchAt.y);
        rock->object().setRotation(0);
        rock->setLinearVelocity(kLaunchVelocity);
    }
    physics.step();
}

// This gravity holds only until the first copy, which takes over the source's.
MirrorWorld::MirrorWorld() : world(b2Vec2(0, 9.8f)) {}

// Must not be given its own world, since the bodies are destroyed before the source is read.
// Joints, contacts and the solver's accumulated impulses are not carried over, so the first step
// after a copy finds its contacts afresh.
void MirrorWorld::copy(const b2World& from) {
    while (b2Body* body = world.GetBodyList()) world.DestroyBody(body);
    // These settings change how much work a step does, so they have to match before the two
    // worlds' costs can be compared.
    world.SetGravity(from.GetGravity());
    world.SetAllowSleeping(from.GetAllowSleeping());
    world.SetWarmStarting(from.GetWarmStarting());
    world.SetContinuousPhysics(from.GetContinuousPhysics());
    world.SetSubStepping(from.GetSubStepping());

    // Box2D lists the newest body and fixture first: made in reverse, the copy lists them alike.
    std::vector<const b2Body*> bodies;
    for (const b2Body* b = from.GetBodyList(); b; b = b->GetNext()) bodies.push_back(b);
    // Declared outside the loop and cleared for each body, so its storage is reused.
    std::vector<const b2Fixture*> fixtures;
    // If the source lists C, B, A, the copy creates A, B, C, and its own list then reads C, B, A.
    for (auto b = bodies.rbegin(); b != bodies.rend(); ++b) {
        const b2Body& source = **b;
        b2BodyDef def;
        def.type = source.GetType();
        def.position = source.GetPosition();
        def.angle = source.GetAngle();
        def.linearVelocity = source.GetLinearVelocity();
        def.angularVelocity = source.GetAngularVelocity();
        def.linearDamping = source.GetLinearDamping();
        def.angularDamping = source.GetAngularDamping();
        def.allowSleep = source.IsSleepingAllowed();
        def.awake = source.IsAwake();
        def.fixedRotation = source.IsFixedRotation();
        def.bullet = source.IsBullet();
        def.enabled = source.IsEnabled();
        def.gravityScale = source.GetGravityScale();
        b2Body* body = world.CreateBody(&def);
        fixtures.clear();
        for (const b2Fixture* f = source.GetFixtureList(); f; f = f->GetNext())
            fixtures.push_back(f);
        for (auto f = fixtures.rbegin(); f != fixtures.rend(); ++f) {
            b2FixtureDef fixture;
            // This points at the source's shape, but CreateFixture clones it, so the copy stays
            // valid when the source world changes or goes away.
            fixture.shape = (*f)->GetShape();
            fixture.friction = (*f)->GetFriction();
            fixture.restitution = (*f)->GetRestitution();
            fixture.restitutionThreshold = (*f)->GetRestitutionThreshold();
            // Mass and inertia are not copied; Box2D works them out again from the shapes and
            // these densities.
            fixture.density = (*f)->GetDensity();
            fixture.isSensor = (*f)->IsSensor();
            fixture.filter = (*f)->GetFilterData();
            body->CreateFixture(&fixture);
        }
        // Creating fixtures wakes the body; it sleeps again where its original slept.
        body->SetAwake(source.IsAwake());
    }
}

// There is no relaunch here: the copy simply runs on from the state it was given, and drifts from
// the source until copied again.
void MirrorWorld::step() {
    for (int i = 0; i < engine::Physics::kSubsteps; ++i) {
        world.Step(engine::Physics::kSubstepSeconds, engine::Physics::kVelocityIterations,
                   engine::Physics::kPositionIterations);
    }
}

namespace {

// The world is built outside the timed loop and kept between iterations, so the mean covers
// launch, flight and landing alike.
void BM_RawBox2dStepOfARun(benchmark::State& state) {
    RawRunWorld world;
    for (auto _ : state) world.step();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawBox2dStepOfARun);

// The same run as the raw benchmark, so the difference between the two figures is what the
// engine's layer adds.
void BM_EnginePhysicsStepOfARun(benchmark::State& state) {
    EngineRunWorld world;
    for (auto _ : state) world.step();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EnginePhysicsStepOfARun);

}  // namespace

}  // namespace bench
