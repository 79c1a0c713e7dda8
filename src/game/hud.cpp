// What the player sees of a run besides the world: the camera rule, distance,
// height and score, the score panel, the booster group and the icons announcing
// the next objects ahead.
#include <cmath>
#include <string_view>

#include "assets/assets.h"
#include "game/run_scene.h"
#include "shell/utils.h"

namespace game {

float scaleForHeight(const assets::BitmapText* text, float height) {
    return text && text->height() > 0 ? height / text->height() : 1;
}

void setTextOf(assets::BitmapText* text, std::string_view value) {
    if (text) text->setText(value);
}

void GameScene::buildScorePanel() {
    engine::Stage& stage = app_.stage();
    scorePanel_ = view().newGroup();
    scorePanel_->setName("scorePanel");

    engine::Image* background = image(*scorePanel_, "background_score");
    background->setPosition(0, 0);

    // Start-up refuses a missing font; should one still be missing, the run goes on without
    // that text.
    currentScoreText_ = assets_.text(*scorePanel_, "fonts.artifikaCurrentscore", "0");
    bestScoreText_ = assets_.text(*scorePanel_, "fonts.artifikaHighscore", "0");
    const float k = scaleForHeight(currentScoreText_, 42);
    auto place = [k](assets::BitmapText* text, const char* name, float y) {
        if (!text) return;
        text->setName(name);
        text->setAlign(engine::TextAlign::left);
        text->setScale(k, k);
        text->setPosition(-40, y);
    };
    place(currentScoreText_, "currentScoreText", 20);
    place(bestScoreText_, "bestScoreText", -20);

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
    // Low over the ground the view keeps its height and follows along; it tracks in both cases,
    // or a flat throw would leave the view, and with it the ground chain, behind.
    if (rock_->y() > kContentHeight / 2) {
        cameraView_->setFocusPoint({rock_->x(), static_cast<float>(kContentHeight / 2)});
    } else {
        cameraView_->setFocus(rock_);
    }
    cameraView_->track();
}

void GameScene::updateScore() {
    run_.runHeight = runHeight(rock_->y(), run_.groundLevelAtLaunch);
    run_.runDistance = runDistance(rock_->x(), run_.distanceOrigin);
    if (run_.runHeight > highScoreRecord_.highScoreY) {
        highScoreRecord_.highScoreY = run_.runHeight;
    }
    const double s = run_.runDistance + run_.leafPointBonus;
    const double shown = roundedScore(s);
    // Laid out only when the rounded score changes; the dialog always shows the panel's text.
    if (shown != shownCurrent_) {
        shownCurrent_ = shown;
        scoreText_ = shell::comma_value(shown);
        setTextOf(currentScoreText_, scoreText_);
        setTextOf(dialogScoreText_, scoreText_);
    }
    if (highScoreRecord_.highScoreX < s) setTextOf(bestScoreText_, scoreText_);
}

void GameScene::showZeroScores() {
    scoreText_ = shell::comma_value(0.0);
    for (assets::BitmapText* text : {currentScoreText_, bestScoreText_, dialogScoreText_}) {
        setTextOf(text, scoreText_);
    }
    shownCurrent_ = 0;
}

void GameScene::showBestScore() {
    bestScoreTimer_.reset();
    if (destroyed_) return;
    setTextOf(bestScoreText_, shell::comma_value(highScoreRecord_.highScoreX));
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
