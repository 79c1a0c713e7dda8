/*
 * Runs a Box2D world for display objects, converting between content units and degrees on one side
 * and metres and radians on the other. The link works both ways: moving an object teleports its
 * body, and a frame step moves the bodies, then copies the dynamic and kinematic ones back to
 * their objects. Contacts met during the substeps are only queued, and collision handlers run
 * after the last substep. Two flags steer this: one decides whether a contact is recorded, the
 * other whether a removed body is freed at once or kept until the queue is done.
 */
#include "engine/physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/display.h"
#include "engine/log.h"

namespace engine {

namespace {

// Lengths and speeds are divided by this on the way into Box2D and multiplied on the way out, so
// 60 units become 2 metres and 3 m/s reads as 90 units a second. Forces and gravity pass through
// unscaled.
constexpr float kUnitsPerMetre = 30;
constexpr float kDegreesPerRadian = 180.0f / 3.14159265358979f;

b2Vec2 toMetres(Vec2 p) {
    return {p.x / kUnitsPerMetre, p.y / kUnitsPerMetre};
}
Vec2 toUnits(b2Vec2 p) {
    return {p.x * kUnitsPerMetre, p.y * kUnitsPerMetre};
}

b2BodyType toBox2d(BodyType type) {
    switch (type) {
        case BodyType::staticBody:
            return b2_staticBody;
        case BodyType::dynamicBody:
            return b2_dynamicBody;
        case BodyType::kinematicBody:
            return b2_kinematicBody;
    }
    // Reached only by a value outside the three enumerators.
    return b2_staticBody;
}

// Box2D asserts on outlines it cannot hull, so they are refused before they reach it: 3 to 8
// points, none welded to another, not all on one line.
bool validOutline(const std::vector<b2Vec2>& points) {
    const size_t n = points.size();
    if (n < 3 || n > b2_maxPolygonVertices) return false;
    // Box2D merges points closer than half its slop, 0.0025 m or 0.075 content units at this
    // scale, which could leave too few corners; one such pair refuses the whole outline.
    const float weld = 0.5f * b2_linearSlop;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (b2DistanceSquared(points[i], points[j]) < weld * weld) return false;
    // The cross product is twice the area of the triangle the three points make, so a single
    // triple with enough area proves that the points do not all lie on one line.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k)
                if (std::abs(b2Cross(points[j] - points[i], points[k] - points[i])) >
                    4 * b2_linearSlop * b2_linearSlop)
                    return true;
    return false;
}

}  // namespace

const char* toString(ContactPhase phase) {
    return phase == ContactPhase::began ? "began" : "ended";
}

class BodyImpl;

// Box2D calls the listener in the middle of a step, when its world is locked against adding or
// destroying bodies, so the callbacks only queue an Event. Events hold raw pointers; a body
// removed while the queue is being worked through waits in dying so that they stay valid.
struct World : b2ContactListener {
    struct Event {
        BodyImpl* a;
        BodyImpl* b;
        ContactPhase phase;
    };

    World() : world(b2Vec2(0, 9.8f)) {
        world.SetContactListener(this);
        // Forces are held over the substeps of a frame and cleared after the last.
        world.SetAutoClearForces(false);
        events.reserve(256);
        dying.reserve(16);
    }

    void BeginContact(b2Contact* contact) override { record(contact, ContactPhase::began); }
    void EndContact(b2Contact* contact) override { record(contact, ContactPhase::ended); }
    void record(b2Contact* contact, ContactPhase phase);

    void destroy(BodyImpl& body);
    void freeDying();
    void dispatch();
    void syncObjects();

    b2World world;
    bool running = false;
    bool stepping = false;
    bool dispatching = false;
    std::vector<std::unique_ptr<BodyImpl>> bodies;
    std::vector<BodyImpl*> moving;  // the dynamic and kinematic ones, copied to their objects
    std::vector<std::unique_ptr<BodyImpl>> dying;  // removed during dispatch, freed after it
    std::vector<Event> events;
};

// Serves two sides: Body is what callers hold, BodyLink is how the display object reports that it
// moved or went away. The b2Body pointer is null until make() and again after destroyB2(), so the
// Body methods may be called only in between.
class BodyImpl final : public Body, public BodyLink {
  public:
    BodyImpl(World& physics, DisplayObject& object, BodyType type)
        : physics_(physics), object_(object), type_(type) {}

    // Body
    DisplayObject& object() const override { return object_; }
    BodyType type() const override { return type_; }
    float mass() const override { return body_->GetMass(); }
    Vec2 position() const override { return toUnits(body_->GetPosition()); }
    Vec2 linearVelocity() const override { return toUnits(body_->GetLinearVelocity()); }
    void setLinearVelocity(Vec2 v) override { body_->SetLinearVelocity(toMetres(v)); }
    float angularVelocity() const override {
        return body_->GetAngularVelocity() * kDegreesPerRadian;
    }
    void setAngularVelocity(float degreesPerSecond) override {
        body_->SetAngularVelocity(degreesPerSecond / kDegreesPerRadian);
    }
    // The force is already in newtons, so it is not scaled as velocities are; the flag wakes a
    // sleeping body, which would otherwise ignore the force.
    void applyForce(Vec2 newtons) override {
        body_->ApplyForceToCenter(b2Vec2(newtons.x, newtons.y), true);
    }
    void setGravityScale(float scale) override { body_->SetGravityScale(scale); }
    void setSleepingAllowed(bool allowed) override { body_->SetSleepingAllowed(allowed); }
    void setFixedRotation(bool fixed) override { body_->SetFixedRotation(fixed); }
    bool awake() const override { return body_->IsAwake(); }
    void setAwake(bool awake) override { body_->SetAwake(awake); }
    void setBounce(float restitution) override {
        for (b2Fixture* f = body_->GetFixtureList(); f; f = f->GetNext())
            f->SetRestitution(restitution);
    }
    void setActive(bool active) override { body_->SetEnabled(active); }
    void setCollisionHandler(CollisionHandler handler) override {
        handler_ = std::move(handler);
        handlerReplaced_ = true;
    }

    // BodyLink
    void objectMoved() override {
        // A body removed by a handler lingers until the dispatch ends, but no longer follows its
        // object.
        if (dead_) return;
        body_->SetTransform(toMetres({object_.x(), object_.y()}),
                            object_.rotation() / kDegreesPerRadian);
        // Box2D tests no contact between a static body and a sleeping one: a static body put
        // down on a resting one (mud on a mushroom) wakes what it now covers.
        if (type_ == BodyType::staticBody)
            wakeBodiesUnder();
        else
            body_->SetAwake(true);
    }
    // Outside a dispatch this deletes the very object it is called on, so nothing may use a member
    // after it.
    void objectRemoved() override { physics_.destroy(*this); }

    // Called by the world's owner.
    void make(const b2BodyDef& def) {
        // Separate from the constructor because the definition carries this object's address as
        // user data, which exists only once the object does.
        body_ = physics_.world.CreateBody(&def);
        object_.attachBody(this);
    }
    b2Body* b2() const { return body_; }
    bool dead() const { return dead_; }
    void markDead() { dead_ = true; }
    void destroyB2() {
        if (body_) physics_.world.DestroyBody(body_);
        body_ = nullptr;
    }
    void collide(ContactPhase phase, BodyImpl& other) {
        if (!handler_) return;
        // The handler may replace itself; keep the running one alive until it returns.
        handlerReplaced_ = false;
        CollisionHandler running = std::move(handler_);
        running(Collision{phase, &object_, &other.object_});
        // The handler is put back only if nobody called setCollisionHandler meanwhile, so one that
        // clears itself by setting an empty function stays cleared.
        if (!handlerReplaced_) handler_ = std::move(running);
    }
    void copyToObject() {
        const b2Vec2& p = body_->GetPosition();
        // Unlinked for the copy, so that the object does not move the body back.
        object_.attachBody(nullptr);
        object_.setPosition(p.x * kUnitsPerMetre, p.y * kUnitsPerMetre);
        object_.setRotation(body_->GetAngle() * kDegreesPerRadian);
        object_.attachBody(this);
    }

  private:
    void wakeBodiesUnder() {
        struct Waker : b2QueryCallback {
            b2Body* self = nullptr;
            // Returning true lets the query go on to the next overlap. The query compares bounding
            // boxes, so a neighbour that is near without touching may be woken too.
            bool ReportFixture(b2Fixture* fixture) override {
                if (b2Body* other = fixture->GetBody(); other != self) other->SetAwake(true);
                return true;
            }
        } waker;
        waker.self = body_;
        for (b2Fixture* f = body_->GetFixtureList(); f; f = f->GetNext()) {
            for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child)
                physics_.world.QueryAABB(&waker, f->GetAABB(child));
        }
    }

    World& physics_;
    DisplayObject& object_;
    BodyType type_;
    b2Body* body_ = nullptr;
    CollisionHandler handler_;
    bool handlerReplaced_ = false;
    bool dead_ = false;
};

void World::record(b2Contact* contact, ContactPhase phase) {
    // Contacts ended by destroying or disabling a body outside the step are not reported.
    if (!stepping) return;
    // addBody stores the owner's address in each fixture, which leads from a contact straight to
    // its two bodies.
    auto* a = reinterpret_cast<BodyImpl*>(contact->GetFixtureA()->GetUserData().pointer);
    auto* b = reinterpret_cast<BodyImpl*>(contact->GetFixtureB()->GetUserData().pointer);
    if (a && b) events.push_back({a, b, phase});
}

// Removal by call, by the object's end and by clear() all come through here. Marking the body dead
// first makes a second removal of a body still waiting in dying return at once.
void World::destroy(BodyImpl& body) {
    if (body.dead()) return;
    body.markDead();
    auto it = std::find_if(bodies.begin(), bodies.end(),
                           [&](const auto& owned) { return owned.get() == &body; });
    if (it == bodies.end()) return;
    std::unique_ptr<BodyImpl> owned = std::move(*it);
    bodies.erase(it);
    // Taken out at once even during a dispatch: syncObjects runs right after it and would
    // otherwise write to an object that may be gone.
    std::erase(moving, &body);
    if (dispatching) {
        // Events still queued may point at it: keep it until the dispatch is over.
        dying.push_back(std::move(owned));
        return;
    }
    owned->destroyB2();
}

void World::freeDying() {
    for (auto& body : dying) body->destroyB2();
    dying.clear();
}

// The queue cannot grow while it is walked, because step() lowers the stepping flag first and
// record() then ignores contacts that handlers cause to end.
void World::dispatch() {
    dispatching = true;
    for (const Event& e : events) {
        if (e.a->dead() || e.b->dead()) continue;
        e.a->collide(e.phase, *e.b);
        // Checked again because the first handler may have removed either body.
        if (e.a->dead() || e.b->dead()) continue;
        e.b->collide(e.phase, *e.a);
    }
    dispatching = false;
    events.clear();
    freeDying();
}

void World::syncObjects() {
    for (BodyImpl* body : moving) body->copyToObject();
}

struct Physics::Impl : World, SubscriptionSource {
    // The id tells a current subscription from a replaced one: if rule 1 gave way to rule 2,
    // ending subscription 1 finds ruleId at 2 and leaves the newer rule in force.
    void unsubscribe(int id) override {
        if (id == ruleId) substepRule = nullptr;
    }
    bool isSubscribed(int id) const override { return id == ruleId && substepRule; }

    std::function<void()> substepRule;
    int ruleId = 0;
};

Physics::Physics() : impl_(std::make_unique<Impl>()) {}

Physics::~Physics() {
    clear();
}

void Physics::start() {
    impl_->running = true;
}
void Physics::pause() {
    impl_->running = false;
}
bool Physics::running() const {
    return impl_->running;
}

void Physics::setGravity(float gx, float gy) {
    impl_->world.SetGravity(b2Vec2(gx, gy));
}

Vec2 Physics::gravity() const {
    b2Vec2 g = impl_->world.GetGravity();
    return {g.x, g.y};
}

// Every shape is checked and built before anything changes, so a refused outline leaves the object
// with the body it had. The polygons and circles vectors run parallel to shapes, and for each
// index only one of the two is filled.
Body* Physics::addBody(DisplayObject& object, BodyType type, const std::vector<ShapeDef>& shapes) {
    std::vector<b2PolygonShape> polygons(shapes.size());
    std::vector<b2CircleShape> circles(shapes.size());
    std::vector<b2Vec2> points;
    for (size_t i = 0; i < shapes.size(); ++i) {
        const ShapeDef& shape = shapes[i];
        // A positive radius decides for a circle, and an outline given along with it is ignored.
        if (shape.radius > 0) {
            circles[i].m_radius = shape.radius / kUnitsPerMetre;
            continue;
        }
        points.clear();
        for (Vec2 p : shape.outline) points.push_back(toMetres(p));
        if (!validOutline(points)) {
            log(LogLevel::error, "shape ", i + 1, " of \"", object.name(),
                "\" is not a convex outline of 3 to 8 points");
            return nullptr;
        }
        polygons[i].Set(points.data(), static_cast<int32>(points.size()));
    }

    removeBody(object);
    b2BodyDef def;
    def.type = toBox2d(type);
    def.position = toMetres({object.x(), object.y()});
    def.angle = object.rotation() / kDegreesPerRadian;
    // The address goes into the user data before the pointer moves into the bodies list; moving a
    // unique_ptr leaves the object itself in place, so the stored address stays right.
    auto body = std::make_unique<BodyImpl>(*impl_, object, type);
    def.userData.pointer = reinterpret_cast<uintptr_t>(body.get());
    body->make(def);
    for (size_t i = 0; i < shapes.size(); ++i) {
        const ShapeDef& shape = shapes[i];
        b2FixtureDef fixture;
        fixture.shape = shape.radius > 0 ? static_cast<const b2Shape*>(&circles[i]) : &polygons[i];
        fixture.friction = shape.friction;
        fixture.density = shape.density;
        fixture.restitution = shape.bounce;
        fixture.isSensor = shape.sensor;
        fixture.userData.pointer = reinterpret_cast<uintptr_t>(body.get());
        // Box2D clones the shape into the fixture, so the local vectors can go when this method
        // returns.
        body->b2()->CreateFixture(&fixture);
    }
    BodyImpl* raw = body.get();
    impl_->bodies.push_back(std::move(body));
    if (type != BodyType::staticBody) impl_->moving.push_back(raw);
    return raw;
}

void Physics::removeBody(DisplayObject& object) {
    // Every body this layer owns is one of its own kind.
    auto* body = static_cast<BodyImpl*>(bodyOf(object));
    if (!body) return;
    // Unlinked before destroy(), which may free the body and would leave the object pointing at
    // it.
    object.attachBody(nullptr);
    impl_->destroy(*body);
}

// Looks the link up among the owned bodies, so an object without a body, or with one from another
// Physics, gives nullptr. The search is linear in the number of bodies.
Body* Physics::bodyOf(const DisplayObject& object) const {
    auto* body = dynamic_cast<BodyImpl*>(object.body());
    for (const auto& owned : impl_->bodies)
        if (owned.get() == body) return body;
    return nullptr;
}

size_t Physics::bodyCount() const {
    return impl_->bodies.size();
}

void Physics::step() {
    // Reset before the running check, so a paused frame reports zero and not the time of an
    // earlier step.
    lastWorldStep_ = {};
    if (!impl_->running) return;
    impl_->stepping = true;
    for (int i = 0; i < kSubsteps; ++i) {
        const auto start = std::chrono::steady_clock::now();
        impl_->world.Step(kSubstepSeconds, kVelocityIterations, kPositionIterations);
        lastWorldStep_ += std::chrono::steady_clock::now() - start;
        if (impl_->substepRule) impl_->substepRule();
    }
    // Cleared before the handlers run, so that a force applied in a handler survives to act
    // through the next frame's substeps.
    impl_->world.ClearForces();
    impl_->stepping = false;
    impl_->dispatch();
    impl_->syncObjects();
}

Subscription Physics::afterEachSubstep(std::function<void()> rule) {
    impl_->substepRule = std::move(rule);
    return Subscription(*impl_, ++impl_->ruleId);
}

const b2World& Physics::box2dWorld() const {
    return impl_->world;
}

void Physics::clear() {
    // destroy() takes the body out of the list whether or not a dispatch is under way, so each
    // turn shortens it and the loop ends.
    while (!impl_->bodies.empty()) {
        BodyImpl& body = *impl_->bodies.back();
        body.object().attachBody(nullptr);
        impl_->destroy(body);
    }
}

}  // namespace engine
