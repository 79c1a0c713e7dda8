// Aiming: the swinging power bar, the drag that turns the launcher's stem, the launch itself,
// and the screen touches that hold the booster once the rock flies.
#include "game/run_scene.h"

namespace game {

namespace {
constexpr float kBarWidth = 171;
constexpr float kBarHeight = 25;
}  // namespace

void GameScene::buildPowerBar() {
    powerBarGroup_ = view().newGroup();
    powerBarGroup_->setName("powerBarGroup");
    const float barX = rock_->x() - 60;
    const float barY = rock_->y() - 110;

    engine::Image* frame = image(*powerBarGroup_, "frame_powerbar");
    frame->setPosition(barX + kBarWidth / 2 - 10, barY + kBarHeight / 4);

    powerBar_ = image(*powerBarGroup_, "pb");
    powerBar_->setName("powerBar");
    powerBar_->setHeight(kBarHeight);
    powerBar_->setAnchorX(0);
    powerBar_->setPosition(barX, barY);

    powerIndicator_ = image(*powerBarGroup_, "pb_point");
    powerIndicator_->setName("powerIndicator");
    powerIndicator_->setPosition(barX, barY);
    swing_ = Swing{};
}

void GameScene::swingPowerIndicator() {
    if (run_.isLaunched || !powerBar_ || !powerIndicator_ || powerBar_->isRemoved() ||
        powerIndicator_->isRemoved()) {
        swingTimer_.reset();
        return;
    }
    const float w = powerBar_->width();
    swing_ = swingStep(swing_, w);
    powerIndicator_->setX(powerBar_->x() + static_cast<float>(swing_.offset(w)));
    run_.indicatorMovingRight = swing_.movingRight;
}

bool GameScene::onLauncherTouch(const engine::TouchEvent& event) {
    if (!launcherTouchAttached_) return false;
    const bool ours = stemHoldsTouch(event.id);
    // However the stem's touch ends, it gives the focus back, so that only a touch that begins
    // on the stem can aim later. Ended under the dialog or cancelled, it launches nothing.
    if (ours && (event.phase == engine::TouchPhase::cancelled ||
                 (event.phase == engine::TouchPhase::ended && pauseDialogVisible()))) {
        releaseStem();
        return false;
    }
    if (pauseDialogVisible()) return false;

    if (event.phase == engine::TouchPhase::began) {
        app_.input().setFocus(launcherStem_, event.id);
        stemHasFocus_ = true;
        stemTouchId_ = event.id;
        previousX_ = event.x;
        previousY_ = event.y;
        if (powerBarGroup_) powerBarGroup_->setVisible(true);
        return true;
    }
    // Only the touch that began on the stem aims, even when another one moves over it.
    if (!ours) return false;

    if (event.phase == engine::TouchPhase::moved) {
        const engine::Vec2 pivot =
            launcherStem_->parent()->localToContent({launcherStem_->x(), launcherStem_->y()});
        if (auto rotation = dragRotation(launcherStem_->rotation(), pivot.x, pivot.y, previousX_,
                                         previousY_, event.x, event.y)) {
            launcherStem_->setRotation(static_cast<float>(*rotation));
            run_.launchAngle = *rotation;
        }
        previousX_ = event.x;
        previousY_ = event.y;
    } else {
        launch();
    }
    return true;
}

// The note and the input's focus must agree: a touch whose id begins anew elsewhere has lost
// the focus, though its id is the same.
bool GameScene::stemHoldsTouch(int touchId) const {
    return stemHasFocus_ && touchId == stemTouchId_ && app_.input().focus(touchId) == launcherStem_;
}

void GameScene::releaseStem() {
    if (app_.input().focus(stemTouchId_) == launcherStem_) {
        app_.input().setFocus(nullptr, stemTouchId_);
    }
    stemHasFocus_ = false;
}

void GameScene::launch() {
    releaseStem();
    launchFrame_ = true;

    run_.launchAngle = clampLaunchAngle(run_.launchAngle);
    app_.physics().start();
    app_.physics().setGravity(0, static_cast<float>(constants_.worldGravity));

    const double offset = powerIndicator_->x() - powerBar_->x();
    run_.groundLevelAtLaunch = startGround_.ground0->y();
    applyForce(launchForce(offset, run_.launchAngle, constants_.launchForceFactor));

    run_.isBoosting = false;
    run_.isLaunched = true;

    engine::TransitionParams fade;
    fade.alpha = 0;
    app_.transitionTo(*powerBarGroup_, std::move(fade));

    // Detached last: the listener is the one running now, so nothing may follow it.
    launcherTouchAttached_ = false;
    launcherStem_->setTouchListener({});
}

void GameScene::resetRockSequence() {
    rock_->setSequence("normal");
    rock_->pause();
    rock_->setFrame(1);
}

bool GameScene::screenTouch(const engine::TouchEvent& event) {
    if (!run_.isLaunched || pauseDialogVisible()) return false;
    switch (event.phase) {
        case engine::TouchPhase::began:
            if (gaugeEnergy_ > 0) {
                run_.isBoosting = true;
                resetRockSequence();
            }
            break;
        case engine::TouchPhase::ended:
        case engine::TouchPhase::cancelled:
            if (rock_->isPlaying()) resetRockSequence();
            run_.isBoosting = false;
            break;
        case engine::TouchPhase::moved:
            break;
    }
    return false;
}

}  // namespace game
