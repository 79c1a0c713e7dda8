#include "upgrades/upgrade_screen.h"

#include <algorithm>
#include <string>

#include "assets/assets.h"
#include "engine/app.h"
#include "shell/panel_root.h"
#include "shell/progress_records.h"
#include "shell/tutorial_progress.h"
#include "shell/utils.h"

namespace upgrades {

namespace {

constexpr const char* kSheet = "sceneUpgradeImage";

// The panel's layout in content units, as it shows at rest, centred on the screen.
constexpr float kCentreX = 270;
constexpr float kIconX = 160, kMinusX = 280, kBarX = 360, kPlusX = 440;
constexpr float kFirstRowY = 330;       // centre of the top row; the icons stack below it
constexpr float kBackAboveBottom = 44;  // the back button's centre above the panel's foot
// The power-up's ball sits between the ribbon and the first row; its picture stands above the
// middle of its frame.
constexpr float kPowerUpX = 300, kPowerUpY = 282;
// The points end just left of the ball, level with it.
constexpr float kPointsRightX = 262, kPointsY = 259;
constexpr float kShakeUnits = 14;
constexpr double kShakeMs = 400;
// The hint stands in a bubble just under the power row; it takes no touch, so the buttons it lies
// over still work.
constexpr const char* kPowerHint = "tutorialThePowerOf";
constexpr size_t kPowerRow = 4;
constexpr float kHintBelowRow = 78, kHintWidth = 470, kHintHeight = 104;
constexpr float kHintAnimationX = 115, kHintAnimationScale = 0.26f, kHintCaptionX = 320;
constexpr float kHintCaptionWidth = 300, kHintCaptionHeight = 84;

std::string fieldName(std::string_view prefix, std::string_view displayName,
                      std::string_view suffix) {
    return std::string(prefix) + std::string(displayName) + std::string(suffix);
}

float scaleFor(const assets::BitmapText* text, float height) {
    return text && text->height() > 0 ? height / text->height() : 1;
}

// The scale, at most `scale`, at which the text is no wider than `room`.
float fitting(const assets::BitmapText& text, float scale, float room) {
    return text.width() * scale > room ? room / text.width() : scale;
}

}  // namespace

UpgradeScreen::UpgradeScreen(engine::App& app, assets::Assets& assets,
                             shell::ProgressRecords& records, shell::TutorialProgress& tutorial)
    : app_(app),
      assets_(assets),
      records_(records),
      tutorial_(tutorial),
      description_(app, assets) {}

UpgradeScreen::~UpgradeScreen() = default;

void UpgradeScreen::setRoot(shell::PanelRoot& root) {
    root_ = &root;
    slide_.reset();
    slide_.emplace(app_, root);
}

void UpgradeScreen::readRecord() {
    // A missing or unusable record opens as a fresh one, and the fresh one is stored at once.
    std::optional<UpgradeLevels> stored =
        records_.findUpgradeLevels(shell::UpgradeReader::testsBounce);
    upgradePoints_ = stored.value_or(UpgradeLevels{});
    if (!stored) records_.saveUpgradeLevels(upgradePoints_);
}

void UpgradeScreen::show() {
    if (!root_) return;
    readRecord();
    engine::Stage& stage = app_.stage();
    if (!isLoad_) {
        build();
        groupView_->setY(stage.contentHeight() / 2 - groupView_->height() / 4);
        slide_->put(*groupView_, shell::Slide::Place::offRight);
        isLoad_ = true;
    } else {
        showNumbers();
    }
    groupView_->toFront();
    slide_->to(*groupView_, shell::Slide::Place::onScreen, kSlideInMs, engine::Easing::outElastic);
    if (upgradePoints_.powerUpLeft > 0 && tutorial_.wants(kPowerHint)) showPowerHint();
}

void UpgradeScreen::build() {
    engine::Stage& stage = app_.stage();
    groupView_ = root_->panelLayer().newGroup();
    groupView_->setName("sceneUpgrade");

    background_ = assets_.image(*groupView_, kSheet, "background_upgrade");
    const float panelHeight = background_ ? background_->height() : 697;
    // Children are laid out so that the group, placed at half the content height less a quarter
    // of its own height, shows the panel centred on the screen.
    const float centreY = stage.contentHeight() / 2;
    const float offsetY = centreY - panelHeight / 4;
    auto place = [offsetY](engine::DisplayObject* object, const char* name, float x, float y) {
        if (!object) return;
        object->setName(name);
        object->setPosition(x, y - offsetY);
    };
    place(background_, "background", kCentreX, centreY);

    btnBack_ = assets_.image(*groupView_, kSheet, "button_back");
    place(btnBack_, "btnBack", kCentreX, centreY + panelHeight / 2 - kBackAboveBottom);
    if (btnBack_) shell::makeButton(app_, *btnBack_, [this] { onBack(); });

    float y = kFirstRowY;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const UpgradeInfo& info = catalogue()[i];
        Row& row = rows_[i];
        row.icon = assets_.image(*groupView_, kSheet, info.icon);
        place(row.icon, fieldName("icon", info.displayName, "").c_str(), kIconX, y);
        row.bar = assets_.image(*groupView_, kSheet, "game_bar_upgrade_icon");
        if (row.bar) {
            row.bar->setWidth(kBarWidth);
            row.bar->setAlpha(kBarAlpha);
        }
        place(row.bar, fieldName("bg", info.displayName, "").c_str(), kBarX, y);
        row.minus = assets_.image(*groupView_, kSheet, "button_minus");
        place(row.minus, std::string(info.sellButton).c_str(), kMinusX, y);
        row.plus = assets_.image(*groupView_, kSheet, "button_plus");
        place(row.plus, std::string(info.buyButton).c_str(), kPlusX, y);
        row.level = assets_.text(*groupView_, "fonts.vanillaNumber", "0");
        place(row.level, fieldName("lbl", info.displayName, "Point").c_str(), kBarX, y);

        const Upgrade upgrade = info.upgrade;
        if (row.icon) {
            const std::string_view name = info.displayName;
            shell::makeButton(app_, *row.icon, [this, name] { showDescription(name); });
        }
        if (row.minus)
            shell::makeButton(app_, *row.minus, [this, upgrade] { onTrade(upgrade, Trade::sell); });
        if (row.plus)
            shell::makeButton(app_, *row.plus, [this, upgrade] { onTrade(upgrade, Trade::buy); });
        y += row.icon ? row.icon->height() : 75;
    }

    // Row by row, then the back button; the keys start on the first row's plus.
    ring_ = std::make_unique<engine::FocusRing>(app_, [this] { onBack(); });
    for (const Row& row : rows_) {
        for (engine::Image* control : {row.icon, row.minus, row.plus}) {
            if (control) ring_->add(*control);
        }
    }
    if (btnBack_) ring_->add(*btnBack_);
    if (rows_[0].plus) ring_->focus(*rows_[0].plus);

    powerUp_ = assets_.sprite(*groupView_, "powerup");
    if (powerUp_) {
        powerUp_->setScale(kPowerUpScale, kPowerUpScale);
        powerUp_->play();
    }
    place(powerUp_, "powerUp", kPowerUpX, kPowerUpY);
    lblPowerUpLeft_ = assets_.text(*groupView_, "fonts.artifikaNumber", "0");
    if (lblPowerUpLeft_) lblPowerUpLeft_->setAnchor(1, 0.5f);  // grows left, away from the ball
    place(lblPowerUpLeft_, "lblPowerUpLeft", kPointsRightX, kPointsY);
    if (lblPowerUpLeft_) pointsX_ = lblPowerUpLeft_->x();
    showNumbers();
}

// The levels take one scale, measured on the bounce level, and the points theirs, measured on the
// count itself; a number too wide for its room shrinks to fit it.
void UpgradeScreen::showNumbers() {
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Upgrade upgrade = catalogue()[i].upgrade;
        if (rows_[i].level)
            rows_[i].level->setText(
                shell::comma_value(static_cast<double>(upgradePoints_.level(upgrade))));
    }
    const float levelScale = scaleFor(rows_[0].level, kLevelHeight);
    for (Row& row : rows_) {
        if (!row.level) continue;
        const float k = fitting(*row.level, levelScale, kLevelRoom);
        row.level->setScale(k, k);
    }
    if (lblPowerUpLeft_) {
        lblPowerUpLeft_->setText(
            shell::comma_value(static_cast<double>(upgradePoints_.powerUpLeft)));
        const float k =
            fitting(*lblPowerUpLeft_, scaleFor(lblPowerUpLeft_, kPointsHeight), kPointsRoom);
        lblPowerUpLeft_->setScale(k, k);
    }
}

void UpgradeScreen::onTrade(Upgrade upgrade, Trade trade) {
    if (covered()) return;
    const TradeResult result = upgrades::trade(upgradePoints_, upgrade, trade);
    if (result == TradeResult::ignored) {
        shakePoints();
        return;
    }
    // The sounds are the other way round: a sell plays the upgrade sound, a buy the downgrade.
    if (result == TradeResult::changed && root_) {
        if (trade == Trade::sell)
            root_->playUpgradeSound();
        else
            root_->playDowngradeSound();
    }
    showNumbers();
    records_.saveUpgradeLevels(upgradePoints_);
}

void UpgradeScreen::shakePoints() {
    if (!lblPowerUpLeft_) return;
    if (shake_) app_.transitions().cancel(shake_);
    lblPowerUpLeft_->setX(pointsX_);
    engine::TransitionParams shake;
    shake.x = pointsX_ + kShakeUnits;
    shake.timeMs = kShakeMs;
    shake.easing = engine::Easing::outElastic;
    shake.onComplete = [this](engine::DisplayObject&) { shake_ = 0; };
    shake_ = app_.transitions().from(app_.nowMs(), *lblPowerUpLeft_, std::move(shake));
}

void UpgradeScreen::showPowerHint() {
    if (hint_ || !rows_[kPowerRow].icon) return;
    tutorial_.see(kPowerHint);
    hint_ = groupView_->newGroup();
    hint_->setName(kPowerHint);
    hint_->setPosition(0, rows_[kPowerRow].icon->y() + kHintBelowRow);
    if (engine::Image* bubble =
            assets_.imageRect(*hint_, "background_notification", "background_notification",
                              kHintWidth, kHintHeight)) {
        bubble->setPosition(kCentreX, 0);
        bubble->setName("tutorialBubble");
    }
    if (engine::Sprite* animation = assets_.sprite(*hint_, kPowerHint)) {
        animation->setName("tutorialAnimation");
        animation->setScale(kHintAnimationScale, kHintAnimationScale);
        animation->setPosition(kHintAnimationX, 0);
        animation->play();
    }
    if (engine::Image* caption = assets_.image(*hint_, "tutorialImage", "the_power_of")) {
        caption->setName("tutorialCaption");
        const float k = std::min(
            {1.0f, kHintCaptionWidth / caption->width(), kHintCaptionHeight / caption->height()});
        caption->setScale(k, k);
        caption->setPosition(kHintCaptionX, 0);
    }
    hint_->setAlpha(0);
    engine::TransitionParams fadeIn;
    fadeIn.alpha = 1;
    fadeIn.timeMs = kHintFadeMs;
    app_.transitions().to(app_.nowMs(), *hint_, std::move(fadeIn));
    hintTimer_ = app_.startTimer(kHintMs - kHintFadeMs, 1, [this](const engine::TimerEvent&) {
        engine::TransitionParams fadeOut;
        fadeOut.alpha = 0;
        fadeOut.timeMs = kHintFadeMs;
        fadeOut.onComplete = [this](engine::DisplayObject&) { removePowerHint(); };
        app_.transitions().to(app_.nowMs(), *hint_, std::move(fadeOut));
    });
}

void UpgradeScreen::prefetchHint() {
    if (!tutorial_.wants(kPowerHint)) return;
    const auto stored = records_.findUpgradeLevels(shell::UpgradeReader::testsBounce);
    if (!stored || stored->powerUpLeft <= 0) return;
    const std::string_view sheet[] = {kPowerHint};
    assets_.prefetch(app_.worker(), sheet);
}

void UpgradeScreen::removePowerHint() {
    hintTimer_.reset();
    if (!hint_) return;
    app_.transitions().cancelAll(*hint_);
    hint_->removeSelf();
    hint_ = nullptr;
    assets_.release(kPowerHint);
}

void UpgradeScreen::onBack() {
    if (covered() || !root_ || root_->onTransition()) return;
    removePowerHint();
    root_->buttonMainPageShow();
    root_->playBackButtonSound();
    slide_->to(*groupView_, shell::Slide::Place::offRight, kSlideOutMs, engine::Easing::outExpo);
}

void UpgradeScreen::showDescription(std::string_view name) {
    if (covered() || !root_) return;
    for (const UpgradeInfo& info : catalogue()) {
        if (info.displayName != name) continue;
        description_.open(root_->panelLayer(), info.upgrade, upgradePoints_.level(info.upgrade));
        return;
    }
}

void UpgradeScreen::destroy() {
    ring_.reset();
    removePowerHint();
    assets_.release(kPowerHint);  // decoded for an opening that never came
    if (shake_) app_.transitions().cancel(shake_);
    shake_ = 0;
    description_.destroy();
    if (slide_) slide_->cancel();
    if (groupView_) groupView_->removeSelf();
    groupView_ = nullptr;
    background_ = btnBack_ = nullptr;
    rows_ = {};
    powerUp_ = nullptr;
    lblPowerUpLeft_ = nullptr;
    upgradePoints_ = {};
    isLoad_ = false;
    root_ = nullptr;
    slide_.reset();
}

}  // namespace upgrades
