#include "game/hud.h"

#include <algorithm>
#include <cmath>

#include "assets/bitmap_text.h"
#include "engine/app.h"
#include "game/run_art.h"
#include "game/run_model.h"
#include "shell/utils.h"

namespace game {

namespace {
constexpr float kPanelWidth = 257;
// The parchment of the panel ends 18 units inside its frame.
constexpr float kPanelInnerRight = kPanelWidth / 2 - 18;
constexpr float kScoreHeight = 42;
constexpr float kScoreGap = 6;  // between a score and its icon, and before the inner edge
}  // namespace

Hud::Hud(engine::App& app, RunArt& art, engine::Group& screen, RunModel& run, Hooks hooks)
    : app_(app), art_(art), screen_(screen), run_(run), hooks_(std::move(hooks)) {
    buildIndicators();
    buildScorePanel();
    for (assets::BitmapText* text : {currentScoreText_, bestScoreText_})
        if (text) text->reserve(kLongestScoreText);
    hudGroup_ = screen_.newGroup();
    hudGroup_->setName("hudGroup");
    buildBoosterGroup();
    layout();
    relayout_ = app_.stage().addLayoutListener([this] { layout(); });
}

// What hangs from the visible area's edges, placed again whenever the window changes its size.
void Hud::layout() {
    const engine::Stage& stage = app_.stage();
    const float left = stage.screenOriginX(), right = left + stage.visibleWidth();
    // At the right edge of the screen, which a letterbox may put beyond the content area.
    indicatorGroup_->setX(right - indicatorHalfWidth_);
    // The panel hangs from the top-right corner of the visible area.
    scorePanel_->setPosition(right, 0);
    // The booster group stands in the top-left corner.
    boosterGroup_->setX(boosterHalfWidth_ + left);
    screenToucher_->setWidth(stage.visibleWidth());
    screenToucher_->setHeight(stage.visibleHeight());
}

Hud::~Hud() {
    removeIfPresent(hudGroup_);
    removeIfPresent(scorePanel_);
    removeIfPresent(indicatorGroup_);
}

void Hud::buildIndicators() {
    indicatorGroup_ = screen_.newGroup();
    indicatorGroup_->setName("indicatorGroup");
    const float vh = app_.stage().visibleHeight();
    auto icon = [&](const char* sheet, const char* name, float y) {
        engine::Sprite* sprite = art_.animation(*indicatorGroup_, sheet);
        sprite->setName(name);
        sprite->setScale(0.65f, 0.65f);
        sprite->setPosition(0, y);
        return sprite;
    };
    mushroomIcon_ = icon("mushroom", "mushroom", vh);
    leafPointIcon_ = icon("leafpoint", "leafpoint", 0);
    powerUpIcon_ = icon("powerup", "powerup", 0);
    // Measured with the icons shown: the group's width is that of its widest icon.
    indicatorHalfWidth_ = indicatorGroup_->width() / 2;
    for (engine::Sprite* s : {mushroomIcon_, leafPointIcon_, powerUpIcon_}) s->setVisible(false);
}

void Hud::buildScorePanel() {
    scorePanel_ = screen_.newGroup();
    scorePanel_->setName("scorePanel");

    engine::Image* background = art_.image(*scorePanel_, "background_score");
    background->setPosition(0, 0);

    currentScoreText_ = art_.text(*scorePanel_, "fonts.artifikaCurrentscore", "0");
    bestScoreText_ = art_.text(*scorePanel_, "fonts.artifikaHighscore", "0");
    scoreScale_ = scaleForHeight(currentScoreText_, kScoreHeight);
    auto place = [](assets::BitmapText* text, const char* name, float y) {
        if (!text) return;
        text->setName(name);
        text->setAlign(engine::TextAlign::left);
        text->setAnchorX(0);
        text->setY(y);
    };
    place(currentScoreText_, "currentScoreText", 20);
    place(bestScoreText_, "bestScoreText", -20);

    engine::Image* currentIcon = art_.image(*scorePanel_, "icon_currentscore");
    currentIcon->setPosition(-kPanelWidth / 2 + currentIcon->width(), 200.0f / 9 + 5);
    engine::Image* bestIcon = art_.image(*scorePanel_, "icon_highscore");
    bestIcon->setPosition(-kPanelWidth / 2 + currentIcon->width(), -(200.0f / 9 + 5));
    // Each score starts just right of its icon.
    auto rightOf = [](const engine::Image& icon) {
        return icon.x() + displayedWidth(icon) / 2 + kScoreGap;
    };
    if (currentScoreText_) currentScoreText_->setX(rightOf(*currentIcon));
    if (bestScoreText_) bestScoreText_->setX(rightOf(*bestIcon));
    layoutScores();

    scorePanel_->setAnchorChildren(true);
    scorePanel_->setAnchor(1, 0);
}

// Both scores are as tall as the panel's lines allow; when the longer would run past the inner
// right edge of the panel, both shrink by the same factor, so they stay alike.
void Hud::layoutScores() {
    float fit = 1;
    for (const assets::BitmapText* text : {currentScoreText_, bestScoreText_}) {
        if (!text || text->width() <= 0) continue;
        const float room = kPanelInnerRight - kScoreGap - text->x();
        fit = std::min(fit, room / (text->width() * scoreScale_));
    }
    const float k = scoreScale_ * std::max(fit, 0.0f);
    for (assets::BitmapText* text : {currentScoreText_, bestScoreText_}) {
        if (text) text->setScale(k, k);
    }
}

void Hud::buildBoosterGroup() {
    engine::Stage& stage = app_.stage();
    boosterGroup_ = hudGroup_->newGroup();
    boosterGroup_->setName("boosterGroup");

    boosterGaugeFrame_ = art_.animation(*boosterGroup_, "powerbarbackground");
    boosterGaugeFrame_->setName("boosterGaugeFrame");
    boosterGaugeFrame_->play();

    boosterGauge_ = art_.image(*boosterGroup_, "boost");
    boosterGauge_->setName("boosterGauge");
    boosterGauge_->setAnchorX(0);
    boosterGauge_->setPosition(-66, 0);
    realWidth_ = boosterGauge_->width();
    boosterGaugeFrame_->setPosition(boosterGauge_->x() + realWidth_ / 2 + 2,
                                    boosterGauge_->y() - 4);
    // Measured while it holds only the gauge and its frame.
    boosterHalfWidth_ = boosterGroup_->width() / 2;
    boosterGroup_->setY(boosterGroup_->height() / 2 + 5);

    screenToucher_ = boosterGroup_->add<engine::Rect>(stage.visibleWidth(), stage.visibleHeight());
    screenToucher_->setName("screenToucher");
    screenToucher_->setPosition(kContentWidth / 2, kContentHeight / 2);
    screenToucher_->setAlpha(0.005f);
    screenToucher_->setTouchListener(
        [this](const engine::TouchEvent& e) { return hooks_.onScreenTouch(e); });

    pauseIcon_ = art_.image(*boosterGroup_, "game_setting_icon");
    pauseIcon_->setName("PAUSER");
    pauseIcon_->setPosition(boosterGauge_->x() + pauseIcon_->width(), pauseIcon_->height());
    pauseIcon_->setTouchListener([this](const engine::TouchEvent& e) {
        hooks_.onPauseIcon(e);
        return false;
    });
}

void Hud::showZeroScores() {
    scoreText_ = shell::comma_value(0.0);
    setTextOf(currentScoreText_, scoreText_);
    setTextOf(bestScoreText_, scoreText_);
    layoutScores();
    shownScore_ = 0;
    bestScoreTimer_ = app_.startTimer(50, 1, [this](const engine::TimerEvent&) {
        setTextOf(bestScoreText_, shell::comma_value(run_.best().highScoreX));
        layoutScores();
    });
}

bool Hud::showScore() {
    const double shown = run_.shownScore();
    const bool changed = shown != shownScore_;
    // Laid out only when the rounded score changes.
    if (changed) {
        shownScore_ = shown;
        scoreText_ = shell::comma_value(shown);
        setTextOf(currentScoreText_, scoreText_);
    }
    // A best being beaten shows the run's score, laid out again only when its text changes.
    const bool bestChanged = run_.best().highScoreX < run_.score() && bestScoreText_ &&
                             bestScoreText_->text() != scoreText_;
    if (bestChanged) setTextOf(bestScoreText_, scoreText_);
    if (changed || bestChanged) layoutScores();
    return changed;
}

void Hud::showEnergy(double percent) {
    boosterGauge_->setWidth(static_cast<float>(percent / 100 * realWidth_));
}

float Hud::gaugeWidth() const {
    return boosterGauge_->width();
}

void Hud::setPauseIconPressed(bool pressed) {
    pauseIcon_->setTint(pressed ? engine::Color{1, 1, 0, 1} : engine::Color{1, 1, 1, 1});
}

void Hud::showIndicators(const engine::DisplayObject& rock, const engine::DisplayObject& mushroom,
                         const engine::DisplayObject& leafPoint,
                         const engine::DisplayObject& powerUp) {
    const float vh = app_.stage().visibleHeight();
    auto show = [&](engine::Sprite& icon, const engine::DisplayObject& entry, double iconY) {
        const double dx = entry.x() - rock.x();
        if (!entry.visible() || !(dx > 0)) {
            icon.setVisible(false);
            return;
        }
        icon.setAlpha(static_cast<float>(indicatorOpacity(dx)));
        icon.setY(static_cast<float>(iconY));
        icon.setVisible(true);
    };
    show(*mushroomIcon_, mushroom, mushroom.y() + displayedHeight(mushroom) / 3);
    show(*leafPointIcon_, leafPoint, floorMod(leafPoint.y(), vh) - displayedHeight(leafPoint) / 10);
    show(*powerUpIcon_, powerUp, floorMod(powerUp.y(), vh) + displayedHeight(powerUp) / 10);
}

}  // namespace game
