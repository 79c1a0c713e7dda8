// What the player sees of a run besides the world: the camera rule, distance,
// height and score, the score panel, the booster group and the icons announcing
// the next objects ahead.
#include <cmath>

#include "assets/assets.h"
#include "game/run_scene.h"
#include "shell/utils.h"

namespace game {

namespace {

float displayedHeight(const engine::DisplayObject& object) {
    return object.height() * std::abs(object.yScale());
}

}  // namespace

void GameScene::buildScorePanel() {
    engine::Stage& stage = app_.stage();
    scorePanel_ = view().newGroup();
    scorePanel_->setName("scorePanel");

    engine::Image* background = image(*scorePanel_, "background_score");
    background->setPosition(0, 0);

    currentScoreText_ = bitmapText(*scorePanel_, "fonts.artifikaCurrentscore", "0");
    currentScoreText_->setName("currentScoreText");
    currentScoreText_->setAlign("left");
    const float k = 42 / currentScoreText_->height();
    currentScoreText_->setScale(k, k);
    currentScoreText_->setPosition(-40, 20);

    bestScoreText_ = bitmapText(*scorePanel_, "fonts.artifikaHighscore", "0");
    bestScoreText_->setName("bestScoreText");
    bestScoreText_->setAlign("left");
    bestScoreText_->setScale(k, k);
    bestScoreText_->setPosition(-40, -20);

    engine::Image* currentIcon = image(*scorePanel_, "icon_currentscore");
    currentIcon->setPosition(-257.0f / 2 + currentIcon->width(), 200.0f / 9 + 5);
    engine::Image* bestIcon = image(*scorePanel_, "icon_highscore");
    bestIcon->setPosition(-257.0f / 2 + currentIcon->width(), -(200.0f / 9 + 5));

    // The panel hangs from the top-right corner of the visible area.
    scorePanel_->setAnchorChildren(true);
    scorePanel_->setAnchor(1, 0);
    scorePanel_->setPosition(stage.visibleWidth() + stage.screenOriginX(), 0);
}

void GameScene::buildBoosterGroup() {
    engine::Stage& stage = app_.stage();
    boosterGroup_ = hudGroup_->newGroup();
    boosterGroup_->setName("boosterGroup");

    boosterGroup_->insert(boosterGaugeFrame_);
    boosterGaugeFrame_->setName("boosterGaugeFrame");
    boosterGaugeFrame_->play();

    boosterGauge_ = image(*boosterGroup_, "boost");
    boosterGauge_->setName("boosterGauge");
    boosterGauge_->setAnchorX(0);
    boosterGauge_->setPosition(-66, 0);
    realWidth_ = boosterGauge_->width();
    boosterGaugeFrame_->setPosition(boosterGauge_->x() + realWidth_ / 2 + 2,
                                    boosterGauge_->y() - 4);
    // Placed while it holds only the gauge and its frame: top-left corner of the
    // screen.
    boosterGroup_->setPosition(boosterGroup_->width() / 2 + stage.screenOriginX(),
                               boosterGroup_->height() / 2 + 5);

    screenToucher_ = boosterGroup_->add<engine::Rect>(stage.visibleWidth(), stage.visibleHeight());
    screenToucher_->setName("screenToucher");
    screenToucher_->setPosition(kContentWidth / 2, kContentHeight / 2);
    screenToucher_->setAlpha(0.005f);
    screenToucher_->setTouchListener(
        [this](const engine::TouchEvent& e) { return screenTouch(e); });

    pauser_ = image(*boosterGroup_, "game_setting_icon");
    pauser_->setName("PAUSER");
    pauser_->setPosition(boosterGauge_->x() + pauser_->width(), pauser_->height());
    pauser_->setTouchListener(
        [this](const engine::TouchEvent& e) { return onButtonPauseClicked(e); });
}

void GameScene::updateCamera() {
    if (rock_->x() > kContentWidth / 2) run_.cameraFollowing = true;
    if (!run_.cameraFollowing) return;
    if (rock_->y() > kContentHeight / 2) {
        cameraView_->setFocusPoint({rock_->x(), static_cast<float>(kContentHeight / 2)});
    } else {
        cameraView_->setFocus(rock_);
        cameraView_->track();
    }
}

void GameScene::updateScore() {
    run_.runHeight = runHeight(rock_->y(), run_.groundLevelAtLaunch);
    run_.runDistance = runDistance(rock_->x(), run_.distanceOrigin);
    if (run_.runHeight > highScoreRecord_.highScoreY) {
        highScoreRecord_.highScoreY = run_.runHeight;
    }
    const double s = run_.runDistance + run_.leafPointBonus;
    const double shown = roundedScore(s);
    if (shown != shownCurrent_) {
        shownCurrent_ = shown;
        currentScoreText_->setText(shell::comma_value(shown));
        if (pauseDialogVisible()) syncDialogScore();
    }
    if (highScoreRecord_.highScoreX < s && shown != shownBest_) {
        shownBest_ = shown;
        bestScoreText_->setText(currentScoreText_->text());
    }
}

// The dialog shows the score panel's text. It is laid out again only when it can be seen: the
// pause and the results bring it up to date as they show it.
void GameScene::syncDialogScore() {
    if (shownDialog_ == shownCurrent_) return;
    shownDialog_ = shownCurrent_;
    dialogScoreText_->setText(currentScoreText_->text());
}

void GameScene::showZeroScores() {
    currentScoreText_->setText("0");
    bestScoreText_->setText("0");
    shownCurrent_ = shownBest_ = 0;
    syncDialogScore();
}

void GameScene::showBestScore() {
    bestScoreTimer_ = 0;
    if (destroyed_) return;
    shownBest_ = highScoreRecord_.highScoreX;
    bestScoreText_->setText(shell::comma_value(highScoreRecord_.highScoreX));
}

void GameScene::updateIndicators() {
    const float vh = app_.stage().visibleHeight();
    auto show = [&](engine::Sprite& icon, const engine::DisplayObject& entry, auto iconY) {
        const double dx = entry.x() - rock_->x();
        if (!entry.visible() || !(dx > 0)) {
            icon.setVisible(false);
            return;
        }
        icon.setAlpha(static_cast<float>(indicatorOpacity(dx)));
        icon.setY(static_cast<float>(iconY(entry)));
        icon.setVisible(true);
    };
    show(*mushroomIcon_, *mushroomPool_[lastPlaced(run_.mushroomIndex, kMushroomCount) - 1],
         [](const engine::DisplayObject& e) { return e.y() + displayedHeight(e) / 3; });
    show(*leafPointIcon_, *leafPointPool_[lastPlaced(run_.leafPointIndex, kLeafPointCount) - 1],
         [vh](const engine::DisplayObject& e) {
             return floorMod(e.y(), vh) - displayedHeight(e) / 10;
         });
    show(*powerUpIcon_, *powerUpPool_[lastPlaced(run_.powerUpIndex, kPowerUpCount) - 1],
         [vh](const engine::DisplayObject& e) {
             return floorMod(e.y(), vh) + displayedHeight(e) / 10;
         });
}

}  // namespace game
