/*
 * Runs the endless course by recycling fixed pools of objects: they are built once, parked out of
 * sight, then moved ahead of the rock as it covers distance. A repeating timer looks at the run's
 * distance and, for each kind that is due, takes the next pool entry and places it beyond the
 * right edge of the view. Contact handlers bound to the bodies then change the rock, the run state
 * and the sounds, or queue a nudge when two obstacles meet. Pool indices, last placement distances
 * and collected totals live in the shared run state, so the spawner does nothing until that state
 * says the rock is launched.
 */
#include "game/course.h"

#include <cmath>

#include "engine/app.h"
#include "engine/camera.h"
#include "game/ground_chain.h"
#include "game/outlines.h"
#include "game/rock.h"
#include "game/run_art.h"
#include "game/run_camera.h"
#include "game/run_model.h"
#include "game/run_sounds.h"

namespace game {

namespace {

using engine::BodyType;

// Held as doubles so that fractions such as kH / 4 and 1.5 * kW in the placement sums are not cut
// to whole numbers.
constexpr double kW = kContentWidth;
constexpr double kH = kContentHeight;

// Hands out a pool's next entry, shown: the 1-based index wraps round the pool and moves on.
template <class T, size_t N>
T* showNext(int& index, const std::array<T*, N>& pool) {
    // Wrapping comes before the lookup because the last call may have left the index one past the
    // end. Afterwards it names the entry to hand out next, not the one just placed, and an old
    // entry is taken back even if it is still shown.
    index = wrapIndex(index, static_cast<int>(N) + 1);
    T* entry = pool[index - 1];
    entry->setVisible(true);
    ++index;
    return entry;
}

}  // namespace

Course::Course(engine::App& app, RunArt& art, engine::CameraView& view, const RunCamera& camera,
               RunModel& run, Rock& rock, RunSounds& sounds)
    : app_(app),
      art_(art),
      view_(view),
      camera_(camera),
      run_(run),
      rock_(rock),
      sounds_(sounds),
      worldWidth_(app.stage().visibleWidth()) {
    // This callback, like those of the timers and bodies, holds `this`, so the course must stay at
    // one address for its whole life. The objects passed in are kept by reference and must outlive
    // it.
    ground_ = std::make_unique<GroundChain>(
        app, art, view, run.state(), [this](const engine::Collision& c) { onGroundCollision(c); });
    makePools();
}

// Defined here because the header only forward-declares GroundChain, and the unique_ptr needs the
// complete type to delete it.
Course::~Course() = default;

// Gives the object one shape and routes its contacts to the given member function. Returns null
// when no body was made, in which case no handler is set either, so callers check before using the
// result.
engine::Body* Course::addBody(engine::DisplayObject& object, BodyType type,
                              const engine::ShapeDef& shape,
                              void (Course::*onContact)(const engine::Collision&)) {
    engine::Body* body = app_.physics().addBody(object, type, {shape});
    if (body) {
        body->setCollisionHandler(
            [this, onContact](const engine::Collision& c) { (this->*onContact)(c); });
    }
    return body;
}

void Course::addStartGroundBody() {
    ground_->addStartBody();
}

float Course::startGroundLevel() const {
    return ground_->startLevel();
}

void Course::makePools() {
    engine::Group& layer = view_.layer(2);
    const float parkX = -kContentWidth;

    for (int i = 0; i < kMudCount; ++i) {
        engine::Image* mud = art_.image(layer, "mud");
        mud->setName("poolMud");
        mud->setVisible(false);
        mud->setPosition(parkX, kStartGround1Y - 30);
        addBody(*mud, BodyType::staticBody, polygon(kMudOutline, 1, 0, true),
                &Course::onMudCollision);
        mudPool_[i] = mud;
    }

    for (int i = 0; i < kMushroomCount; ++i) {
        engine::Sprite* mushroom = art_.animation(layer, "mushroom");
        mushroom->setName("poolMushroom");
        mushroom->setVisible(false);
        mushroom->setPosition(parkX, kStartGround1Y - kGround1Height - 15);
        if (engine::Body* body = addBody(*mushroom, BodyType::dynamicBody,
                                         polygon(kMushroomOutline, 0.3f, 0.3f, true),
                                         &Course::onMushroomCollision)) {
            // The mushroom's body is dynamic, so without this it would fall from the height it is
            // placed at.
            body->setGravityScale(0);
        }
        mushroomPool_[i] = mushroom;
    }

    for (int i = 0; i < kCloudCount; ++i) {
        // One draw sets both sides, so wider clouds are also taller. With r = 47 the width is 297,
        // and 4.7 rounds to 5, which gives a height of 89 + 15 = 104.
        const int r = rnd(0, 100);
        const float w = 250.0f + r;
        const float h = 89.0f + 3.0f * static_cast<float>(std::floor(r / 10.0 + 0.5));
        engine::Image* cloud = art_.imageRect(layer, "cloud", w, h);
        cloud->setName("poolCloud");
        cloud->setAlpha(rnd(40, 85) / 100.0f);
        cloud->setVisible(false);
        // Clouds get no body: they are scenery and take no part in contacts.
        cloud->setPosition(parkX, 2 * kContentHeight);
        cloudPool_[i] = cloud;
    }

    for (int i = 0; i < kPowerUpCount; ++i) {
        engine::Sprite* powerUp = art_.animation(layer, "powerup");
        powerUp->setName("poolPowerUp");
        powerUp->play();
        powerUp->setAnchorY(0.4f);
        powerUp->setVisible(false);
        powerUp->setPosition(200, 2 * kContentHeight);
        addBody(*powerUp, BodyType::staticBody, pickUpCircle(), &Course::onPowerUpCollision);
        powerUpPool_[i] = powerUp;
    }

    for (int i = 0; i < kLeafPointCount; ++i) {
        engine::Sprite* leafPoint = art_.animation(layer, "leafpoint");
        leafPoint->setName("poolLeafPoint");
        leafPoint->play();
        leafPoint->setAnchorY(0.6f);
        leafPoint->setVisible(false);
        leafPoint->setPosition(0, 0);
        addBody(*leafPoint, BodyType::staticBody, pickUpCircle(), &Course::onLeafPointCollision);
        leafPointPool_[i] = leafPoint;
    }
}

int Course::rnd(double m, double n) {
    return randomWhole(app_.random(), m, n);
}

void Course::startSpawner() {
    spawnTimer_ = app_.startTimer(50, 0, [this](const engine::TimerEvent&) { spawnTick(); });
}

// Each placer decides for itself whether it is due, so one tick may place several kinds or none.
// Those that draw random numbers share the app's generator, so changing the order of the calls
// changes the course a given random sequence produces.
void Course::spawnTick() {
    if (run_.isOver()) {
        spawnTimer_.reset();
        return;
    }
    placeMud();
    placeMushroom();
    placeLeafPoint();
    placeClouds();
    placePowerUp();
}

// The course's distances count from beyond the screen's right edge, as far as the view can move
// in the frame now under way, so that nothing placed appears on the screen; between placements
// of a kind they stay what they were.
double Course::placedFrom() const {
    return camera_.visibleRightX() + kMostViewMove;
}

// Only asks; a placer that goes ahead must store the new distance itself. It stores the distance
// reached, not the last one plus the spacing, so a late tick is not made up for: mud placed at 130
// instead of 120 has its next spacing counted from 130.
bool Course::spawnGuard(double lastAt, double spacing) const {
    return run_.state().isLaunched && placementDue(run_.state().runDistance, lastAt, spacing);
}

void Course::placeMud() {
    RunState& s = run_.state();
    if (!spawnGuard(s.lastMudAt, 60)) return;
    s.lastMudAt = s.runDistance;
    engine::Image* mud = showNext(s.mudIndex, mudPool_);
    mud->setPosition(static_cast<float>(placedFrom() + worldWidth_),
                     static_cast<float>(kStartGround1Y - 30));
}

void Course::placeMushroom() {
    RunState& s = run_.state();
    if (!spawnGuard(s.lastMushroomAt, run_.constants().mushroomSpacing)) return;
    s.lastMushroomAt = s.runDistance;
    engine::Sprite* mushroom = showNext(s.mushroomIndex, mushroomPool_);
    // Both coordinates are set again, which also undoes any move the entry has made since its last
    // use.
    mushroom->setPosition(static_cast<float>(placedFrom() + 4 * worldWidth_),
                          static_cast<float>(kStartGround1Y - kGround1Height - 15));
}

void Course::placeLeafPoint() {
    RunState& s = run_.state();
    if (!spawnGuard(s.lastLeafPointAt, 550)) return;
    s.lastLeafPointAt = s.runDistance;
    engine::Sprite* leafPoint = showNext(s.leafPointIndex, leafPointPool_);

    const double ry = rock_.y();
    const double x = placedFrom() + kW + 4.0 * rnd(0, kW);
    const double h = displayedHeight(*leafPoint);
    // y grows downwards, so this range reaches a quarter screen above the rock and half a screen
    // below it. The draw is made even when the low-flight branch below replaces its result.
    double y = rnd(ry - kH / 4, ry + kH / 2);
    if (ry > kH / 2) {
        // Low over the first screen: keep it just above the ground.
        y = kStartGround0Y - h - rnd(-20, 15);
    } else if (y + h / 2 > kStartGround0Y - kGround0Height) {
        // Reached with the rock in the upper half or higher, when the drawn height would put the
        // leaf point into the ground. It is lifted clear by its own height plus a random gap.
        y = kStartGround0Y - h - rnd(0, 50);
    }
    y -= kAds;
    leafPoint->setPosition(static_cast<float>(x), static_cast<float>(y));
}

void Course::placeClouds() {
    RunState& s = run_.state();
    if (!spawnGuard(s.lastCloudAt, 150)) return;
    s.lastCloudAt = s.runDistance;
    // The index counts groups of three, not single clouds. The 12 clouds make groups 1 to 4, and
    // group 2 covers i = 4 to 6, which are pool slots 3 to 5.
    s.cloudGroupIndex = wrapIndex(s.cloudGroupIndex, kCloudCount / 3 + 1);
    const int g = s.cloudGroupIndex;
    const double from = placedFrom(), ry = rock_.y();
    for (int i = 3 * g - 2; i <= 3 * g; ++i) {
        engine::Image* cloud = cloudPool_[i - 1];
        cloud->setAlpha(rnd(40, 85) / 100.0f);
        cloud->setVisible(true);
        const double x = from + kW + rnd(-kW / 2, 1.5 * kW);
        double y = rnd(ry - kH / 2, ry + kH / 2 - 2 * displayedHeight(*cloud));
        // Raises the clouds when the rock is low, in proportion to its depth: at ry = kH they move
        // up by half a screen.
        if (ry > kH / 2) y -= ry / 2;
        y -= kAds;
        cloud->setPosition(static_cast<float>(x), static_cast<float>(y));
    }
    ++s.cloudGroupIndex;
}

void Course::placePowerUp() {
    RunState& s = run_.state();
    if (!spawnGuard(s.lastPowerUpAt, 450)) return;
    s.lastPowerUpAt = s.runDistance;
    engine::Sprite* powerUp = showNext(s.powerUpIndex, powerUpPool_);
    const double ry = rock_.y();
    const double x = placedFrom() + kW / 2 + 4.0 * rnd(0, kW);
    double y = rnd(ry - kH / 4, ry + kH / 4);
    // There is no check against the ground as for leaf points; with the rock in the lower half the
    // pick-up is just raised by a third of the rock's y.
    if (ry > kH / 2) y -= ry / 3;
    y -= kAds;
    powerUp->setPosition(static_cast<float>(x), static_cast<float>(y));
}

// The stored index has already moved on to the next entry, so lastPlaced turns it back to the
// 1-based number of the one handed out last. The two functions below work the same way.
const engine::DisplayObject& Course::lastMushroom() const {
    return *mushroomPool_[lastPlaced(run_.state().mushroomIndex, kMushroomCount) - 1];
}

const engine::DisplayObject& Course::lastLeafPoint() const {
    return *leafPointPool_[lastPlaced(run_.state().leafPointIndex, kLeafPointCount) - 1];
}

const engine::DisplayObject& Course::lastPowerUp() const {
    return *powerUpPool_[lastPlaced(run_.state().powerUpIndex, kPowerUpCount) - 1];
}

namespace {

template <class T, size_t N>
bool anyInView(const std::array<T*, N>& pool, const engine::Bounds& screen) {
    for (const T* entry : pool) {
        // Hidden entries are those still parked or already collected.
        if (!entry->visible()) continue;
        const engine::Bounds b = entry->contentBounds();
        // The comparisons are strict, so an entry that merely touches the screen's edge does not
        // count as in view.
        if (!b.empty && b.xMax > screen.xMin && b.xMin < screen.xMax && b.yMax > screen.yMin &&
            b.yMin < screen.yMax)
            return true;
    }
    return false;
}

}  // namespace

bool Course::inView(CourseObject kind, const engine::Bounds& screen) const {
    switch (kind) {
        case CourseObject::mud:
            return anyInView(mudPool_, screen);
        case CourseObject::mushroom:
            return anyInView(mushroomPool_, screen);
        case CourseObject::leafPoint:
            return anyInView(leafPointPool_, screen);
        case CourseObject::powerUp:
            return anyInView(powerUpPool_, screen);
    }
    return false;
}

void Course::scheduleGroundAdvance() {
    if (camera_.scrolling()) ground_->scheduleAdvance(camera_.visibleRightX(), rock_.velocity().x);
}

// Nudges asked for in one physics step wait together for one timer of a millisecond, which then
// runs them in the order the contacts came.
void Course::scheduleNudge(engine::DisplayObject* obstacle, engine::DisplayObject* other) {
    if (pendingNudges_ == kNudgeSlots) return;  // never reached: the pools hold 46 objects
    nudges_[pendingNudges_++] = {obstacle, other};
    // A timer already waiting will run this nudge too, since the callback reads the count only
    // when it fires.
    if (nudgeTimer_) return;
    nudgeTimer_ = app_.startTimer(1, 1, [this](const engine::TimerEvent&) {
        // The handle and the count are cleared before the list is worked through, so that a nudge
        // asked for later starts a timer of its own instead of waiting on one that has fired.
        nudgeTimer_.reset();
        const int count = pendingNudges_;
        pendingNudges_ = 0;
        for (int i = 0; i < count; ++i) {
            const PendingNudge& due = nudges_[i];
            if (due.obstacle->isRemoved() || due.other->isRemoved()) continue;
            // Positions are read now, not when the contact came, so a later nudge in the list
            // builds on the moves of earlier ones. Only x changes; the obstacle keeps its height.
            due.obstacle->setX(
                static_cast<float>(nudgedX(due.obstacle->x(), displayedWidth(*due.obstacle),
                                           due.other->x(), displayedWidth(*due.other))));
        }
    });
}

void Course::onGroundCollision(const engine::Collision& c) {
    RunState& s = run_.state();
    s.isOnGround = false;
    if (c.phase == engine::ContactPhase::began && rock_.is(c.other)) {
        s.isOnGround = true;
        sounds_.play(Effect::groundHit);
    }
}

void Course::onMudCollision(const engine::Collision& c) {
    if (c.phase != engine::ContactPhase::began) return;
    if (!rock_.is(c.other)) {
        scheduleNudge(c.self, c.other);
        return;
    }
    sounds_.play(Effect::mudHit);
    // The push depends on the speed at first touch. Later phases of the same contact return above,
    // so lying in the mud does not add more force.
    const engine::Vec2 v = rock_.velocity();
    rock_.applyForce(mudForce(v.x, v.y));
    rock_.play("onMud");
}

void Course::onMushroomCollision(const engine::Collision& c) {
    if (c.phase != engine::ContactPhase::began) return;
    if (!rock_.is(c.other)) {
        scheduleNudge(c.self, c.other);
        return;
    }
    sounds_.play(Effect::mushroomHit);
    const engine::Vec2 v = rock_.velocity();
    // The cast holds because this handler is given only to the bodies of mushroomPool_, whose
    // entries are all sprites.
    auto* mushroom = static_cast<engine::Sprite*>(c.self);
    mushroom->setSequence("anim");
    mushroom->play();
    // Where the rock is as the physics step leaves it, as its velocity is.
    const double d = rock_.bodyPosition().x - mushroom->x();
    const Force force = mushroomForce(v.x, v.y, d, run_.constants().mushroomBoost);
    rock_.play("onMushroom");
    rock_.applyForce(force);
    rock_.thrown();
}

// Pick-ups do not look at the other body: a mushroom placed over one collects it too.
void Course::onPowerUpCollision(const engine::Collision& c) {
    if (c.phase != engine::ContactPhase::began) return;
    rock_.play("onPowerUp");
    ++run_.state().powerUpsCollected;
    // Hiding takes the pick-up out of inView; it stays in its pool, and showNext shows it again
    // when its turn comes round.
    c.self->setVisible(false);
    sounds_.play(Effect::powerUpTaken);
}

void Course::onLeafPointCollision(const engine::Collision& c) {
    if (c.phase != engine::ContactPhase::began) return;
    rock_.pause();
    rock_.play("onLeafPoint");
    // The bonus adds up over the run, one leafPointValue for each pick-up, and is kept apart from
    // the count of power-ups.
    run_.state().leafPointBonus += run_.constants().leafPointValue;
    c.self->setVisible(false);
    sounds_.play(Effect::leafPointTaken);
}

}  // namespace game
