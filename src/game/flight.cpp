// The flight: the per-frame handler with its push, stop test and ground drag, the five collision
// handlers, the booster step, and the rock's sequences and sound effects.
#include <utility>

#include "game/run_scene.h"
#include "shell/context.h"

namespace game {

namespace {

constexpr const char* kEffectFiles[kEffectCount] = {
    "sounds/onGameStart.wav", "sounds/onGround.wav",    "sounds/onMud.wav",
    "sounds/onMushroom.wav",  "sounds/onPowerUp.wav",   "sounds/onLeafPoint.wav",
    "sounds/btnOnGame01.wav", "sounds/btnOnGame00.wav",
};

}  // namespace

void GameScene::installEnterFrame() {
    if (enterFrame_) return;
    enterFrame_ = app_.frameListeners().add([this] { enterFrame(); });
}

void GameScene::removeEnterFrame() {
    enterFrame_.reset();
}

void GameScene::enterFrame() {
    if (!run_.isLaunched || !rockBody_) return;

    updateIndicators();
    const engine::Vec2 v = rockBody_->linearVelocity();
    if (auto push = forwardPush(v.x)) applyForce(*push);
    // The launch force only acts in this frame's physics step, so the velocity read now is the
    // one from before the launch: the stop test waits for the first frame after it.
    const bool launchFrame = std::exchange(launchFrame_, false);
    if (!launchFrame && isStopped(v.x, v.y, run_.isOnGround, rock_->y())) run_.isRunOver = true;
    // endRun removes this handler: the steps below still run once, in this last frame.
    if (run_.isRunOver) endRun();
    updateCamera();
    scheduleGroundAdvance();
    updateScore();
    if (run_.isOnGround) applyGroundDrag();
}

void GameScene::applyGroundDrag() {
    const engine::Vec2 v = rockBody_->linearVelocity();
    if (auto drag = groundDrag(v.x, constants_.groundDragPercent)) applyForce(*drag);
}

void GameScene::applyForce(Force force) {
    if (rockBody_) {
        rockBody_->applyForce({static_cast<float>(force.x), static_cast<float>(force.y)});
    }
}

void GameScene::onGroundCollision(const engine::Collision& c) {
    run_.isOnGround = false;
    if (c.phase == engine::ContactPhase::began && c.other == rock_) {
        run_.isOnGround = true;
        playEffect(Effect::onGround);
    }
}

void GameScene::onMudCollision(const engine::Collision& c) {
    if (c.phase != engine::ContactPhase::began) return;
    if (c.other != rock_) {
        scheduleNudge(c.self, c.other);
        return;
    }
    playEffect(Effect::onMud);
    const engine::Vec2 v = rockBody_->linearVelocity();
    applyForce(mudForce(v.x, v.y));
    playRockSequence("onMud");
}

void GameScene::onMushroomCollision(const engine::Collision& c) {
    if (c.phase != engine::ContactPhase::began) return;
    if (c.other != rock_) {
        scheduleNudge(c.self, c.other);
        return;
    }
    playEffect(Effect::onMushroom);
    const engine::Vec2 v = rockBody_->linearVelocity();
    auto* mushroom = static_cast<engine::Sprite*>(c.self);
    mushroom->setSequence("anim");
    mushroom->play();
    const double d = rock_->x() - mushroom->x();
    const Force force = mushroomForce(v.x, v.y, d, constants_.mushroomBoost);
    playRockSequence("onMushroom");
    applyForce(force);
}

// Pick-ups do not look at the other body: a mushroom placed over one collects it too.
void GameScene::onPowerUpCollision(const engine::Collision& c) {
    if (c.phase != engine::ContactPhase::began) return;
    playRockSequence("onPowerUp");
    ++run_.powerUpsCollected;
    c.self->setVisible(false);
    playEffect(Effect::onPowerUp);
}

void GameScene::onLeafPointCollision(const engine::Collision& c) {
    if (c.phase != engine::ContactPhase::began) return;
    rock_->pause();
    playRockSequence("onLeafPoint");
    run_.leafPointBonus += constants_.leafPointValue;
    c.self->setVisible(false);
    playEffect(Effect::onLeafPoint);
}

void GameScene::doBooster() {
    if (run_.isRunOver) boosterTimer_.reset();
    if (!run_.isBoosting || !run_.isLaunched || !rockBody_) return;

    const engine::Vec2 v = rockBody_->linearVelocity();
    if (!run_.isRunOver && gaugeEnergy_ > 0) {
        if (!rock_->isPlaying()) playRockSequence("onPower");
        const BoosterStep step = boosterStep(v.y, gaugeEnergy_, constants_);
        gaugeEnergy_ = step.energy;
        boosterGauge_->setWidth(static_cast<float>(gaugeEnergy_ / 100 * realWidth_));
        applyForce(step.force);
    } else {
        if (rock_->isPlaying()) resetRockSequence();
        run_.isBoosting = false;
    }
}

void GameScene::playRockSequence(const char* name) {
    rock_->setSequence(name);
    rock_->play();
}

void GameScene::loadEffects() {
    for (int i = 0; i < kEffectCount; ++i) gameSounds_[i] = app_.loadSound(kEffectFiles[i]);
}

void GameScene::playEffect(Effect effect) {
    if (destroyed_ || !context_.preferences.sound()) return;
    const engine::SoundHandle& sound = gameSounds_[static_cast<int>(effect)];
    if (!sound) return;
    engine::PlayOptions options;
    options.onComplete = [this](const engine::AudioCompletion& done) { onEffectComplete(done); };
    app_.playSound(sound, std::move(options));
}

// Effects are released with the scene; one that ends after that gives its channel back.
void GameScene::onEffectComplete(const engine::AudioCompletion& done) {
    if (destroyed_) app_.audio().stop(done.channel);
}

}  // namespace game
