#include "engine/physics.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/display.h"
#include "engine/stage.h"

namespace engine {
namespace {

// The outline encloses 1749 square units. Divided by 30 * 30 that is 1.943 square metres, hence
// the 1.94 kg expected at density one. Eight points is also the most a Box2D polygon takes by
// default.
const std::vector<Vec2> kRockOutline = {{-19, -13}, {-11, -22}, {6, -27}, {25, -8},
                                        {22, 9},    {11, 20},   {-7, 24}, {-25, 8}};

// Leaves the outline empty, so the radius alone gives the shape. Like other lengths here it is in
// content units: 15 means half a metre.
ShapeDef circle(float radius, bool sensor = false) {
    ShapeDef s;
    s.radius = radius;
    s.sensor = sensor;
    return s;
}

// Takes half extents, as Box2D's own boxes do: box(50, 2) is 100 long and 4 thick, centred on the
// object.
ShapeDef box(float halfWidth, float halfHeight, bool sensor = false) {
    ShapeDef s;
    s.outline = {{-halfWidth, -halfHeight},
                 {halfWidth, -halfHeight},
                 {halfWidth, halfHeight},
                 {-halfWidth, halfHeight}};
    s.sensor = sensor;
    return s;
}

// One handler call, seen from the body whose handler ran. A contact between two watched bodies
// therefore leaves two entries with the names swapped. Names are copied, so entries outlast the
// objects they tell of.
struct Logged {
    std::string self, other;
    ContactPhase phase;
    bool operator==(const Logged&) const = default;
};

// Lets gtest print entries as readable text when a comparison of logs fails.
std::ostream& operator<<(std::ostream& os, const Logged& l) {
    return os << l.self << "/" << l.other << " " << toString(l.phase);
}

// Stage before Physics: the world goes first and lets go of the objects that are still alive.
class PhysicsTest : public ::testing::Test {
  protected:
    // Without gravity, motion comes only from the velocities and forces a test sets; tests that
    // need a fall turn it on. The world must be started, since step() does nothing while it is
    // paused.
    PhysicsTest() {
        physics.setGravity(0, 0);
        physics.start();
    }

    // The 10 by 10 size of the rectangle plays no part in collisions; those follow the ShapeDef
    // given to the body.
    DisplayObject* object(const std::string& name, float x, float y) {
        Rect* r = stage.root().add<Rect>(10.0f, 10.0f);
        r->setName(name);
        r->setPosition(x, y);
        return r;
    }
    // Returns null when the shape is refused, as addBody() does, so use it only with shapes that
    // are known to be valid.
    Body* body(const std::string& name, float x, float y, BodyType type, ShapeDef shape) {
        return physics.addBody(*object(name, x, y), type, {shape});
    }
    // Every collision of the body goes into `log`.
    void watch(Body* b) {
        // A body has one handler, so a test that needs its own reaction sets it directly and does
        // its own logging.
        b->setCollisionHandler([this](const Collision& c) {
            log.push_back({c.self->name(), c.other->name(), c.phase});
        });
    }
    // Thirty steps make one second, which is why many tests run 30 and compare with a speed per
    // second.
    void steps(int n) {
        for (int i = 0; i < n; ++i) physics.step();
    }

    Clock clock;
    // Needs clock to be constructed already; members are initialised in the order they are
    // declared.
    Stage stage{clock};
    Physics physics;
    std::vector<Logged> log;
};

TEST_F(PhysicsTest, RockOutlineAtDensityOneWeighsAboutTwoKilograms) {
    ShapeDef rock;
    rock.outline = kRockOutline;
    Body* b = physics.addBody(*object("rock", 0, 0), BodyType::dynamicBody, {rock});
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(b->mass(), 1.94f, 0.01f);
}

TEST_F(PhysicsTest, PositionsAndGravityAreInContentUnitsOverMetres) {
    // Under 9.8 m/s^2, a second of semi-implicit Euler substeps of 1/120 s falls
    // 9.8 * (1 + 2 + ... + 120) / 120^2 m.
    physics.setGravity(0, 9.8f);
    Body* b = body("ball", 300, 0, BodyType::dynamicBody, circle(5));
    steps(30);
    // The sum 1 + 2 + ... + 120 is 7260, so the fall is about 4.94 m, or 148.2 units. The exact
    // formula without steps would give 4.9 m, a difference of more than a unit, well outside the
    // tolerance below.
    const float metres = 9.8f * 7260 / 14400;
    EXPECT_NEAR(b->object().y(), metres * 30, 0.01f);
    EXPECT_FLOAT_EQ(b->object().x(), 300);  // 10 m, untouched
    EXPECT_NEAR(b->linearVelocity().y, 9.8f * 30, 0.01f);
}

TEST_F(PhysicsTest, ShapesScaleLikePositions) {
    // Radii 15 + 15 units: touching below 30 units apart, not above.
    for (float gap : {29.0f, 31.0f}) {
        // Removes the bodies of the previous gap. Their objects stay in the stage but no longer
        // collide.
        physics.clear();
        log.clear();
        // Only this body is watched, so a single contact gives one entry instead of two.
        watch(body("a", 300, 100, BodyType::dynamicBody, circle(15, true)));
        body("b", 300 + gap, 100, BodyType::staticBody, circle(15, true));
        steps(1);
        EXPECT_EQ(log.size(), gap < 30 ? 1u : 0u) << "gap " << gap;
    }
}

TEST_F(PhysicsTest, VelocitiesAreContentUnitsAndDegreesPerSecond) {
    Body* b = body("b", 0, 0, BodyType::dynamicBody, circle(5));
    // 30 units per second is 1 m/s inside Box2D. After the 30 steps below, the object has moved by
    // exactly these numbers of units and turned by 90 degrees, which checks both directions of the
    // conversion.
    b->setLinearVelocity({30, -60});
    b->setAngularVelocity(90);
    EXPECT_NEAR(b->linearVelocity().x, 30, 1e-4);
    EXPECT_NEAR(b->angularVelocity(), 90, 1e-3);
    steps(30);
    EXPECT_NEAR(b->object().x(), 30, 1e-3);
    EXPECT_NEAR(b->object().y(), -60, 1e-3);
    EXPECT_NEAR(b->object().rotation(), 90, 1e-2);
}

// A rock dropped on its corner onto a slope turns as it lands, unless its rotation is fixed;
// let go again, it turns with what acts on it.
TEST_F(PhysicsTest, AFixedRotationHoldsTheAngleUntilItIsLetGo) {
    physics.setGravity(0, 9.8f);
    Body* slope = body("slope", 0, 100, BodyType::staticBody, box(200, 10));
    // Turned after its body was made, so the static body has to take over the object's angle
    // before the rock lands on it.
    slope->object().setRotation(15);
    for (bool fixed : {true, false}) {
        SCOPED_TRACE(fixed);
        ShapeDef rock;
        rock.outline = kRockOutline;
        Body* b = body("rock", 0, 40, BodyType::dynamicBody, rock);
        b->setFixedRotation(fixed);
        // One second is enough to land: the rock's lowest corner starts roughly 25 units above the
        // slope, and free fall covers 148 units in that time.
        steps(30);
        // An exact comparison with zero is meant: a fixed rotation may not drift even slightly.
        EXPECT_EQ(b->object().rotation() == 0, fixed);
        b->setFixedRotation(false);
        b->setAngularVelocity(90);
        steps(1);
        EXPECT_NE(b->object().rotation(), 0);
        // Clears the slope for the second round, where a leftover rock would be hit by the new
        // one.
        physics.removeBody(b->object());
    }
}

TEST_F(PhysicsTest, ForceActsForTheNextStepOnly) {
    Body* b = body("b", 0, 0, BodyType::dynamicBody, circle(15));
    // Radius 15 is half a metre, so the mass is about 0.785 kg, and a force of 1 should give about
    // 1.27 units per second.
    const float m = b->mass();
    b->applyForce({1, -2});
    steps(1);
    // Held over every substep of the frame, the same impulse as one step of 1/30 s:
    // dv = F / m * (1/30 s) metres per second, which is F / m content units per second.
    EXPECT_NEAR(b->linearVelocity().x, 1 / m, 1e-4);
    EXPECT_NEAR(b->linearVelocity().y, -2 / m, 1e-4);
    // Three more frames without a new force: the speed must stay, neither growing from a force
    // that was kept nor fading.
    steps(3);
    EXPECT_NEAR(b->linearVelocity().x, 1 / m, 1e-4);
    EXPECT_NEAR(b->linearVelocity().y, -2 / m, 1e-4);
}

TEST_F(PhysicsTest, ForceAppliedInAHandlerActsOnTheFollowingStep) {
    Body* rock = body("rock", 0, 0, BodyType::dynamicBody, circle(10));
    body("mushroom", 0, 0, BodyType::staticBody, circle(10, true));
    rock->setCollisionHandler([&](const Collision& c) {
        if (c.phase == ContactPhase::began) rock->applyForce({0, -3});
    });
    steps(1);
    // The contact was found during this step, but the handler ran after its substeps, so the force
    // has not moved anything yet.
    EXPECT_FLOAT_EQ(rock->linearVelocity().y, 0);
    steps(1);
    EXPECT_NEAR(rock->linearVelocity().y, -3 / rock->mass(), 1e-4);
}

TEST_F(PhysicsTest, ContactsNeedADynamicBodyAndIncludeSensorPairs) {
    struct Case {
        BodyType a;
        bool aSensor;
        BodyType b;
        bool bSensor;
        bool reported;
    };
    // A pair is reported when at least one side is dynamic, whichever side is the sensor. The last
    // two rows overlap just as much as the others, yet Box2D makes no contact between two bodies
    // that are not dynamic.
    const Case cases[] = {
        {BodyType::dynamicBody, true, BodyType::dynamicBody, true, true},
        {BodyType::dynamicBody, true, BodyType::staticBody, true, true},
        {BodyType::dynamicBody, false, BodyType::staticBody, true, true},
        {BodyType::dynamicBody, true, BodyType::staticBody, false, true},
        {BodyType::dynamicBody, true, BodyType::kinematicBody, true, true},
        {BodyType::kinematicBody, true, BodyType::staticBody, true, false},
        {BodyType::staticBody, true, BodyType::staticBody, true, false},
    };
    for (const Case& c : cases) {
        physics.clear();
        log.clear();
        watch(body("a", 0, 0, c.a, circle(10, c.aSensor)));
        // Radii of 10 at a distance of 5 overlap from the start, so one step is enough to report a
        // contact.
        watch(body("b", 5, 0, c.b, circle(10, c.bSensor)));
        steps(1);
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(c.a) << c.aSensor << static_cast<int>(c.b) << c.bSensor);
        if (c.reported) {
            // One contact, two watched bodies: each handler is called once, with self and other
            // exchanged. The checks do not say which body comes first.
            ASSERT_EQ(log.size(), 2u);
            EXPECT_EQ(log[0].self, log[1].other);
            EXPECT_EQ(log[0].other, log[1].self);
            EXPECT_EQ(log[0].phase, ContactPhase::began);
        } else {
            EXPECT_TRUE(log.empty());
        }
    }
}

TEST_F(PhysicsTest, BeganAndEndedReachBothHandlersInStepOrder) {
    Body* rock = body("rock", 0, 0, BodyType::dynamicBody, circle(10, true));
    watch(rock);
    watch(body("mud", 0, 0, BodyType::staticBody, box(20, 5, true)));
    body("silent", 200, 0, BodyType::staticBody, circle(10, true));  // no handler
    steps(1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].phase, ContactPhase::began);
    EXPECT_EQ(log[1].phase, ContactPhase::began);
    steps(3);
    EXPECT_EQ(log.size(), 2u) << "a lasting contact reports nothing more";

    log.clear();
    rock->object().setX(200);  // leaves the mud, touches the silent sensor
    steps(1);
    ASSERT_EQ(log.size(), 3u);
    // Box2D reports the new contact and the ended one in one step; only handlers are called.
    int ended = 0, began = 0;
    for (const Logged& l : log) (l.phase == ContactPhase::ended ? ended : began)++;
    // Leaving the mud calls the rock's handler and the mud's, so two ended entries. The new
    // contact has a handler on the rock's side only, hence one began.
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(began, 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), Logged{"rock", "silent", ContactPhase::began}), 1);
}

TEST_F(PhysicsTest, DispatchFollowsBox2dsOwnOrder) {
    // The rock sweeps through a row of overlapping sensors; the same world straight on Box2D
    // gives the order the handlers must see, fixture A's handler first in each contact.
    struct RawLog : b2ContactListener {
        std::vector<Logged> log;
        // Called by Box2D in the middle of a step; the entries go down in that order, which is the
        // reference for the dispatch.
        void BeginContact(b2Contact* c) override { add(c, ContactPhase::began); }
        void EndContact(b2Contact* c) override { add(c, ContactPhase::ended); }
        void add(b2Contact* c, ContactPhase phase) {
            auto name = [](b2Fixture* f) {
                return *reinterpret_cast<const std::string*>(f->GetBody()->GetUserData().pointer);
            };
            log.push_back({name(c->GetFixtureA()), name(c->GetFixtureB()), phase});
            log.push_back({name(c->GetFixtureB()), name(c->GetFixtureA()), phase});
        }
    };
    // The raw bodies carry pointers to these strings, so the array must stay in place as long as
    // the raw world is stepped.
    const std::string names[] = {"rock", "s1", "s2", "s3", "s4", "s5"};
    b2World raw(b2Vec2(0, 0));
    RawLog expected;
    raw.SetContactListener(&expected);
    b2Body* rawRock = nullptr;
    // Both worlds get their bodies in the same order, since the order in which Box2D reports
    // contacts depends on it. Sensors of radius 25 stand 40 units apart and so overlap their
    // neighbours; the first one begins at 15, clear of the rock's edge at 10.
    for (int i = 0; i < 6; ++i) {
        const float x = i == 0 ? 0 : 40.0f * static_cast<float>(i);
        b2BodyDef def;
        def.type = i == 0 ? b2_dynamicBody : b2_staticBody;
        def.position.Set(x / 30, 0);
        def.userData.pointer = reinterpret_cast<uintptr_t>(&names[i]);
        b2Body* b = raw.CreateBody(&def);
        b2CircleShape shape;
        shape.m_radius = (i == 0 ? 10.0f : 25.0f) / 30;
        b2FixtureDef fixture;
        fixture.shape = &shape;
        fixture.isSensor = true;
        b->CreateFixture(&fixture);
        if (i == 0) rawRock = b;
        watch(body(names[i], x, 0,
                   def.type == b2_dynamicBody ? BodyType::dynamicBody : BodyType::staticBody,
                   circle(i == 0 ? 10 : 25, true)));
    }
    rawRock->SetLinearVelocity(b2Vec2(10, 0));
    // 300 units per second equals the raw rock's 10 m/s. Child 0 is the rock because its object
    // was added first.
    physics.bodyOf(*stage.root().child(0))->setLinearVelocity({300, 0});
    for (int i = 0; i < 30; ++i) {
        // The raw world must take the same substeps and the same 8 velocity and 3 position
        // iterations as the one under test, or contacts could fall in different steps.
        for (int j = 0; j < Physics::kSubsteps; ++j) raw.Step(Physics::kSubstepSeconds, 8, 3);
        physics.step();
    }
    // In one second the rock travels 300 units, beyond the last sensor's edge at 225. Five
    // sensors, two phases and two entries each make 20, so equal but empty logs cannot pass.
    ASSERT_GE(expected.log.size(), 20u);
    EXPECT_EQ(log, expected.log);
}

TEST_F(PhysicsTest, BodiesReachSpeedsFourTimesOneStepsCap) {
    // One step of 1/30 s caps Box2D at 2 m a step, 1,800 units a second.
    for (float speed : {1800.0f, 4800.0f, 7000.0f}) {
        physics.clear();
        Body* rock = body("rock", 0, 0, BodyType::dynamicBody, circle(20));
        rock->setLinearVelocity({speed, 0});
        steps(1);
        EXPECT_NEAR(rock->linearVelocity().x, speed, speed * 1e-4) << speed;
        EXPECT_NEAR(rock->object().x(), speed / 30, 0.01) << speed;
    }
}

TEST_F(PhysicsTest, ContactsOfEverySubstepAreDispatchedOnceAfterThem) {
    // A fast rock passes through a thin sensor in the middle substeps of one frame: both phases
    // come in that frame, in order.
    Body* rock = body("rock", 0, 0, BodyType::dynamicBody, circle(5, true));
    watch(rock);
    body("gate", 60, 0, BodyType::staticBody, box(2, 20, true));
    // 3600 units per second is 30 per substep, so the rock stands at 30, 60, 90 and 120. It
    // overlaps the gate only between 53 and 67, that is at 60 alone, and a check at the end of the
    // frame would miss it.
    rock->setLinearVelocity({3600, 0});
    steps(1);
    EXPECT_EQ(log, (std::vector<Logged>{{"rock", "gate", ContactPhase::began},
                                        {"rock", "gate", ContactPhase::ended}}));
    EXPECT_NEAR(rock->object().x(), 120, 0.01);
}

TEST_F(PhysicsTest, ARuleActsAfterEachSubstepWhileItsSubscriptionLasts) {
    // A rule that caps the speed at 1,200 after each substep: a rock at 3,600 covers a first
    // substep at full speed (30 units) and the other three at the cap (10 each).
    Body* rock = body("rock", 0, 0, BodyType::dynamicBody, circle(5));
    int calls = 0;
    Subscription rule = physics.afterEachSubstep([&] {
        ++calls;
        if (rock->linearVelocity().x > 1200) rock->setLinearVelocity({1200, 0});
    });
    rock->setLinearVelocity({3600, 0});
    steps(1);
    EXPECT_EQ(calls, Physics::kSubsteps);
    EXPECT_NEAR(rock->object().x(), 60, 0.01);
    rule.reset();
    rock->setLinearVelocity({3600, 0});
    steps(1);
    EXPECT_EQ(calls, Physics::kSubsteps);
    EXPECT_NEAR(rock->linearVelocity().x, 3600, 0.5);
}

TEST_F(PhysicsTest, TheSameWorldAndForcesGiveTheSameFramesBitForBit) {
    // Each run builds its own clock, stage and world, so nothing carries over from the first run
    // to the second.
    auto run = [](std::vector<Vec2>& path) {
        Clock clock;
        Stage stage{clock};
        Physics world;
        world.start();
        Rect* ground = stage.root().add<Rect>(10.0f, 10.0f);
        ground->setPosition(0, 300);
        world.addBody(*ground, BodyType::staticBody, {box(2000, 10)});
        Rect* rock = stage.root().add<Rect>(10.0f, 10.0f);
        Body* body = world.addBody(*rock, BodyType::dynamicBody, {circle(20)});
        body->setLinearVelocity({5000, -2000});
        for (int frame = 0; frame < 90; ++frame) {
            // Pushes on frames 0, 7, 14 and so on up to 84, so forces are part of what has to
            // repeat.
            if (frame % 7 == 0) body->applyForce({-400, -900});
            world.step();
            path.push_back({rock->x(), rock->y()});
        }
    };
    std::vector<Vec2> first, second;
    run(first);
    run(second);
    ASSERT_EQ(first.size(), second.size());
    // Compares bytes rather than values, so even a difference in the last bit of a float fails.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(Vec2)), 0);
}

TEST_F(PhysicsTest, ObjectsMovedByCodeMoveTheirBodies) {
    Body* rock = body("rock", 0, 0, BodyType::dynamicBody, circle(5, true));
    watch(rock);
    // A thin static bar 100 long, lying along x; turned upright by its rotation.
    Body* bar = body("bar", 300, 0, BodyType::staticBody, box(50, 2, true));
    steps(1);
    EXPECT_TRUE(log.empty());

    // The rock's lower edge is at 35, while the lying bar reaches only from -2 to 2.
    rock->object().setPosition(300, 40);
    steps(1);
    EXPECT_TRUE(log.empty()) << "lying down, the bar does not reach y = 40";

    // Upright, the bar spans -50 to 50 in y and passes through the rock at 40. Only the rock is
    // watched, so one entry follows.
    bar->object().setRotation(90);
    steps(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], (Logged{"rock", "bar", ContactPhase::began}));
    EXPECT_FLOAT_EQ(bar->object().rotation(), 90) << "static objects keep what code set";
}

TEST_F(PhysicsTest, AStaticBodyMovedOntoASleepingOneWakesIt) {
    // A mushroom that has stood still long enough to sleep, and a mud patch placed on it: Box2D
    // tests no contact between a static body and a sleeping one, so the mud must wake it.
    Body* mushroom = body("mushroom", 300, 0, BodyType::dynamicBody, circle(20, true));
    watch(mushroom);
    Body* mud = body("mud", 0, 0, BodyType::staticBody, box(30, 5, true));
    body("far", 900, 0, BodyType::dynamicBody, circle(20, true));
    // Two seconds without motion, well beyond the half second Box2D waits before it lets a body
    // sleep.
    steps(60);
    ASSERT_FALSE(mushroom->awake());

    // The mud now spans 280 to 340 and covers the mushroom's centre at 300.
    mud->object().setX(310);
    steps(1);
    EXPECT_EQ(log, (std::vector<Logged>{{"mushroom", "mud", ContactPhase::began}}));
    // Child 2 is "far", the third object created. It must sleep on, so moving a static body may
    // not simply wake the whole world.
    EXPECT_FALSE(physics.bodyOf(*stage.root().child(2))->awake()) << "only what it touches";
}

TEST_F(PhysicsTest, CopyingPositionsDoesNotKeepBodiesAwake) {
    physics.setGravity(0, 9.8f);
    ShapeDef ground = box(200, 10);
    physics.addBody(*object("ground", 0, 100), BodyType::staticBody, {ground});
    // Its lower edge at 90 meets the top of the ground, so it starts at rest and can fall asleep.
    Body* b = body("box", 0, 80, BodyType::dynamicBody, box(10, 10));
    steps(150);
    // Each step writes the body's position to its object. If that write counted as a move made by
    // code, it would wake the body again and this would fail.
    EXPECT_FALSE(b->awake());
    EXPECT_NEAR(b->object().y(), 80, 1);

    // Must wake the sleeping body as well as keep it from sleeping later, since nothing else
    // disturbs it here.
    b->setSleepingAllowed(false);
    steps(150);
    EXPECT_TRUE(b->awake());
}

TEST_F(PhysicsTest, RemovingObjectsInsideHandlers) {
    // The rock touches two pick-ups at once and collects (removes) each one it meets.
    Body* rock = body("rock", 0, 0, BodyType::dynamicBody, circle(10, true));
    watch(body("leaf", 5, 0, BodyType::staticBody, circle(10, true)));
    watch(body("meteor", -5, 0, BodyType::staticBody, circle(10, true)));
    // Replaces nothing from watch(), as the rock was not watched; it logs its own entries before
    // it removes the pick-up.
    rock->setCollisionHandler([&](const Collision& c) {
        log.push_back({"rock", c.other->name(), c.phase});
        c.other->removeSelf();
    });
    steps(1);
    // Both contacts reached the rock; a pick-up's own handler ran only if Box2D put it first
    // in its contact, never after the rock had removed it.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& l) { return l.self == "rock"; }), 2);
    for (const char* pickUp : {"leaf", "meteor"}) {
        auto removed =
            std::find(log.begin(), log.end(), Logged{"rock", pickUp, ContactPhase::began});
        ASSERT_NE(removed, log.end()) << pickUp;
        // Searches from the rock's own entry onward, so a pick-up's earlier entry is allowed and a
        // later one is not.
        EXPECT_EQ(std::find_if(removed, log.end(), [&](auto& l) { return l.self == pickUp; }),
                  log.end())
            << pickUp;
    }
    // The bodies are gone as soon as the dispatch is over, before the objects are collected.
    EXPECT_EQ(physics.bodyCount(), 1u);
    log.clear();
    // Frees the removed objects. The steps after it would fail if the world still held a pointer
    // to one of them, or kept an ended event for it.
    stage.collectGarbage();
    steps(2);
    EXPECT_TRUE(log.empty());
}

TEST_F(PhysicsTest, ABodyRemovedDuringDispatchGetsNoFurtherEvents) {
    Body* rock = body("rock", 0, 0, BodyType::dynamicBody, circle(10, true));
    Body* a = body("a", 5, 0, BodyType::staticBody, circle(10, true));
    Body* b = body("b", -5, 0, BodyType::staticBody, circle(10, true));
    int rockEvents = 0;
    // The rock removes itself at its first contact; the partner of that contact and the
    // other contact's handlers are not called.
    rock->setCollisionHandler([&](const Collision& c) {
        ++rockEvents;
        // The contact being dispatched loses its own self here, and the second contact, already
        // recorded in the same frame, loses a partner.
        c.self->removeSelf();
    });
    watch(a);
    watch(b);
    steps(1);
    EXPECT_EQ(rockEvents, 1);
    // Holds only if the rock's handler comes first in its contact; otherwise the partner would
    // have logged before the removal.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(physics.bodyCount(), 2u);
    steps(2);  // nothing left to report, no ended for the removed rock
    EXPECT_TRUE(log.empty());
    stage.collectGarbage();
    steps(1);
}

TEST_F(PhysicsTest, RemovingABodyBetweenStepsReportsNoEnd) {
    Body* rock = body("rock", 0, 0, BodyType::dynamicBody, circle(10, true));
    watch(rock);
    Body* mud = body("mud", 0, 0, BodyType::staticBody, circle(10, true));
    steps(1);
    ASSERT_EQ(log.size(), 1u);
    // Box2D calls EndContact while it destroys a body that is touching another. That call must not
    // reach the rock's handler, so the log stays at the one began entry.
    mud->object().removeSelf();
    EXPECT_EQ(physics.bodyCount(), 1u);
    steps(1);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(PhysicsTest, RemoveBodyAndClearLetTheObjectsGo) {
    DisplayObject* o = object("o", 0, 0);
    ASSERT_NE(physics.addBody(*o, BodyType::dynamicBody, {circle(5)}), nullptr);
    EXPECT_EQ(physics.bodyOf(*o)->type(), BodyType::dynamicBody);
    // A second body replaces the first.
    ASSERT_NE(physics.addBody(*o, BodyType::staticBody, {circle(5)}), nullptr);
    EXPECT_EQ(physics.bodyCount(), 1u);
    EXPECT_EQ(physics.bodyOf(*o)->type(), BodyType::staticBody);
    physics.removeBody(*o);
    EXPECT_EQ(physics.bodyOf(*o), nullptr);
    // The link is cut on both sides: the world no longer finds a body for the object, and the
    // object no longer points to one.
    EXPECT_EQ(o->body(), nullptr);
    o->setX(40);  // no body to move

    physics.addBody(*o, BodyType::dynamicBody, {circle(5)});
    // Clearing must also reset the body pointer of objects that live on, or a later setX() would
    // reach a destroyed body.
    physics.clear();
    EXPECT_EQ(physics.bodyCount(), 0u);
    EXPECT_EQ(o->body(), nullptr);
}

TEST_F(PhysicsTest, StepsMoveTheObjectsOfDynamicAndKinematicBodiesOnly) {
    physics.setGravity(0, 9.8f);
    Body* falling = body("falling", 0, 0, BodyType::dynamicBody, circle(5));
    Body* carried = body("carried", 100, 0, BodyType::kinematicBody, circle(5));
    // One second at 30 units per second takes it from 100 to 130, and gravity must not pull it
    // down, as Box2D applies that to dynamic bodies only.
    carried->setLinearVelocity({30, 0});
    body("fixed", 200, 0, BodyType::staticBody, circle(5));
    // A dynamic body replaced by a static one, and one removed with its object.
    DisplayObject* swapped = object("swapped", 300, 0);
    physics.addBody(*swapped, BodyType::dynamicBody, {circle(5)});
    // The replaced dynamic body must also leave the set of bodies whose objects get moved, or this
    // object would fall with gravity.
    physics.addBody(*swapped, BodyType::staticBody, {circle(5)});
    DisplayObject* gone = object("gone", 400, 0);
    physics.addBody(*gone, BodyType::dynamicBody, {circle(5)});
    gone->removeSelf();
    // Frees the object for good, so a step that still tried to move it would touch freed memory.
    stage.collectGarbage();

    steps(30);
    // A second of free fall: about 4.9 m, 147 units.
    EXPECT_NEAR(falling->object().y(), 147, 6);
    EXPECT_NEAR(carried->object().x(), 130, 0.01);
    EXPECT_FLOAT_EQ(carried->object().y(), 0);
    for (int i = 0; i < stage.root().numChildren(); ++i) {
        const DisplayObject* o = stage.root().child(i);
        if (o->name() == "fixed" || o->name() == "swapped") {
            EXPECT_FLOAT_EQ(o->y(), 0) << o->name();
        }
    }
    // Falling, carried, fixed and the second body of swapped; the replaced one and the removed one
    // do not count.
    EXPECT_EQ(physics.bodyCount(), 4u);
}

TEST_F(PhysicsTest, PausedWorldStandsStill) {
    Physics fresh;
    // A new world is paused until start() is called, which the fixture does for its own.
    EXPECT_FALSE(fresh.running());

    Body* rock = body("rock", 0, 0, BodyType::dynamicBody, circle(10, true));
    watch(rock);
    body("mud", 0, 0, BodyType::staticBody, circle(10, true));
    rock->setLinearVelocity({30, 0});
    // Keeps the rock's velocity and holds back the contact that already exists between the two.
    physics.pause();
    steps(10);
    EXPECT_FLOAT_EQ(rock->object().x(), 0);
    EXPECT_TRUE(log.empty());
    physics.start();
    steps(1);
    // One frame at 30 units per second is 1 unit. The ten paused steps are dropped, not made up
    // for, which would give 11.
    EXPECT_NEAR(rock->object().x(), 1, 1e-4);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(PhysicsTest, RefusesShapesBox2dCannotHull) {
    // Outlines with no usable area, or with more points than Box2D's limit of eight. In the
    // fourth, two points lie 0.01 units or about 0.0003 m apart, so Box2D merges them and two are
    // left.
    const std::vector<std::vector<Vec2>> bad = {
        {},
        {{0, 0}, {10, 0}},
        {{0, 0}, {10, 0}, {20, 0}},      // on one line
        {{0, 0}, {10, 0}, {10, 0.01f}},  // two points welded
        {{0, 0},
         {10, 0},
         {20, 5},
         {25, 15},
         {20, 25},
         {10, 30},
         {0, 30},
         {-5, 20},
         {-5, 10}},  // nine points
    };
    for (const auto& outline : bad) {
        ShapeDef s;
        s.outline = outline;
        DisplayObject* o = object("bad", 0, 0);
        EXPECT_EQ(physics.addBody(*o, BodyType::staticBody, {s}), nullptr) << outline.size();
        // A refusal leaves the object as it was, without a half-made body attached, and the count
        // below shows that the world kept none either.
        EXPECT_EQ(o->body(), nullptr);
    }
    EXPECT_EQ(physics.bodyCount(), 0u);
}

}  // namespace
}  // namespace engine
