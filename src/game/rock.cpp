/*
 * Pairs a sprite, present from construction, with a physics body that makeBody() adds later. Until
 * then body_ is null: forces and the climb bound are skipped, velocity reads as zero and the
 * position comes from the sprite. Placement goes through the sprite, while forces and speed
 * changes go to the body.
 */
#include "game/rock.h"

#include "engine/physics.h"
#include "game/outlines.h"
#include "game/run_art.h"

namespace game {

Rock::Rock(RunArt& art, engine::Group& layer) : sprite_(art.rock(layer)) {}

Rock::~Rock() {
    removeIfPresent(sprite_);
}

void Rock::makeBody(engine::Physics& physics, float bounce) {
    body_ = physics.addBody(*sprite_, engine::BodyType::dynamicBody,
                            {polygon(kRockOutline, 0.4f, bounce)});
    sprite_->setPosition(static_cast<float>(kRockStartX), static_cast<float>(kRockStartY));
    sprite_->setRotation(static_cast<float>(restingRockRotation()));
    if (body_) body_->setFixedRotation(true);
}

void Rock::letTurn() {
    if (body_) body_->setFixedRotation(false);
}

void Rock::drop() {
    // Relative to where the rock is now: from (115, 746) it goes to (230, 646), and a second call
    // would give (460, 546).
    sprite_->setPosition(sprite_->x() * 2, sprite_->y() - 100);
    if (body_) body_->setSleepingAllowed(false);
}

engine::Vec2 Rock::velocity() const {
    return body_ ? body_->linearVelocity() : engine::Vec2{};
}

engine::Vec2 Rock::bodyPosition() const {
    return body_ ? body_->position() : engine::Vec2{sprite_->x(), sprite_->y()};
}

void Rock::applyForce(Force force) {
    if (body_) body_->applyForce({static_cast<float>(force.x), static_cast<float>(force.y)});
}

void Rock::holdClimbBound() {
    if (!body_ || !clearOfLauncher(sprite_->x(), sprite_->y())) return;
    const engine::Vec2 v = body_->linearVelocity();
    // An empty result leaves the velocity alone; otherwise only the vertical part is replaced and
    // v.x is kept.
    if (auto vy = climbBound_.bounded(v.y))
        body_->setLinearVelocity({v.x, static_cast<float>(*vy)});
}

void Rock::play(const char* sequence) {
    sprite_->setSequence(sequence);
    sprite_->play();
}

void Rock::rest() {
    sprite_->setSequence("normal");
    sprite_->pause();
    sprite_->setFrame(1);
}

}  // namespace game
