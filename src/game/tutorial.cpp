#include "game/tutorial.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "assets/assets.h"
#include "engine/app.h"
#include "engine/input.h"
#include "game/run_rules.h"

namespace game {

namespace {

constexpr const char* kSheet = "tutorialImage";
constexpr float kCx = kContentWidth / 2;
// The blocking card stands in the upper half, so that the rock on the launcher and the stem stay
// in view below it, as does the power bar: the animation (446 x 404, smaller), its caption under
// it, and the buttons under that, OK on the thumb's side, all above the power bar.
constexpr float kCardAnimationY = 240, kCardAnimationScale = 0.6f, kCardCaptionY = 390;
constexpr float kCardButtonY = 454;
constexpr float kOkX = kCx + 100, kSkipX = kCx - 120;
constexpr float kCoverAlpha = 0.8f;
// "release to launch" over the play, clear of the launcher.
constexpr float kDragHintY = 300, kDragHintCaptionY = 475, kDragHintScale = 0.75f;
// A flight hint: a small animation with its caption beside it, in a strip near the top of the
// screen under the score panel, where neither the rock (the camera keeps it lower) nor the HUD is.
constexpr float kFlightHintY = 265, kFlightAnimationX = kCx - 160, kFlightCaptionX = kCx + 60;
constexpr float kFlightAnimationScale = 0.4f, kFlightCaptionWidth = 300, kFlightCaptionHeight = 110;

struct CardArt {
    const char* caption;
};

// By card, in the order of the enumeration.
constexpr CardArt kArt[kTutorialCards] = {
    {"tap_and_aim"},    {"the_power_of"}, {"release_to_launch"},
    {"tap_the_screen"}, {"hit_mushroom"}, {"avoid_the_mud"},
    {"get_leaf_point"}, {"get_meteor"},   {"energy"},
};

const char* captionOf(TutorialCard card) {
    return kArt[static_cast<int>(card)].caption;
}

}  // namespace

const char* tutorialCardName(TutorialCard card) {
    return shell::kTutorialCards[static_cast<size_t>(card)].data();
}

Tutorial::Tutorial(engine::App& app, assets::Assets& assets, TutorialProgress& progress,
                   engine::Group& screen)
    : app_(app), assets_(assets), progress_(progress) {
    layer_ = screen.newGroup();
    layer_->setName("tutorial");
    // The first card decodes beside the run's set-up (the menu has usually started it already);
    // the others wait for their moments.
    if (wants(TutorialCard::tapAndAim)) {
        const std::string_view first[] = {kSheet, tutorialCardName(TutorialCard::tapAndAim)};
        assets_.prefetch(app_.worker(), first);
    }
}

Tutorial::~Tutorial() {
    ring_.reset();
    frames_.reset();
    if (!layer_->isRemoved()) layer_->removeSelf();
    assets_.release(tutorialCardName(TutorialCard::tapAndAim));
    if (hint_.group) assets_.release(tutorialCardName(hint_.card));
    for (int i = 0; i < waitingCount_; ++i) assets_.release(tutorialCardName(waiting_[i].card));
}

bool Tutorial::wants(TutorialCard card) const {
    return progress_.wants(tutorialCardName(card));
}

const char* Tutorial::showing() const {
    return card_ ? tutorialCardName(TutorialCard::tapAndAim) : nullptr;
}

const char* Tutorial::hinting() const {
    return hint_.group && pausedAt_ < 0 ? tutorialCardName(hint_.card) : nullptr;
}

void Tutorial::reach(TutorialCard card) {
    if (card == TutorialCard::thePowerOf || !wants(card)) return;
    if (card == TutorialCard::tapAndAim) {
        if (card_ || cardDueAt_ >= 0) return;
        cardDueAt_ = app_.nowMs() + kCardDelayMs;
        listen();
        return;
    }
    for (int i = 0; i < waitingCount_; ++i)
        if (waiting_[i].card == card) return;
    if (hint_.group && hint_.card == card) return;
    const std::string_view sheet[] = {tutorialCardName(card)};
    assets_.prefetch(app_.worker(), sheet);
    waiting_[waitingCount_++] = {card, app_.nowMs() + kHintDelayMs};
    listen();
}

void Tutorial::listen() {
    if (!frames_) frames_ = app_.frameListeners().add([this] { frame(); });
}

void Tutorial::pause() {
    if (pausedAt_ >= 0) return;
    pausedAt_ = app_.nowMs();
    layer_->setVisible(false);
}

void Tutorial::resume() {
    if (pausedAt_ < 0) return;
    const double held = app_.nowMs() - std::exchange(pausedAt_, -1);
    hint_.shownAt += held;
    for (int i = 0; i < waitingCount_; ++i) waiting_[i].dueAt += held;
    if (cardDueAt_ >= 0) cardDueAt_ += held;
    layer_->setVisible(true);
}

// Each frame while a hint is up or waiting: the one up fades and goes in its time; the first one
// waiting comes up once nothing else is up and its time has come.
void Tutorial::frame() {
    if (pausedAt_ >= 0) return;
    const double now = app_.nowMs();
    if (cardDueAt_ >= 0 && now >= cardDueAt_) {
        cardDueAt_ = -1;
        showCard();
    }
    if (hint_.group && hint_.timed) {
        const double age = now - hint_.shownAt;
        if (age >= kHintMs) {
            removeHint();
        } else {
            hint_.group->setAlpha(
                static_cast<float>(std::clamp(std::min(age, kHintMs - age) / kFadeMs, 0.0, 1.0)));
        }
    }
    if (!hint_.group && !card_ && waitingCount_ > 0 && now >= waiting_[0].dueAt) {
        const TutorialCard next = waiting_[0].card;
        std::copy(waiting_.begin() + 1, waiting_.begin() + waitingCount_, waiting_.begin());
        --waitingCount_;
        showHint(next);
    }
    if (!hint_.group && waitingCount_ == 0 && cardDueAt_ < 0) frames_.reset();
}

void Tutorial::showHint(TutorialCard card) {
    progress_.see(tutorialCardName(card));
    hint_ = {layer_->newGroup(), card, app_.nowMs(), card != TutorialCard::releaseToLaunch};
    hint_.group->setName(tutorialCardName(card));
    if (hint_.timed) {
        const engine::Stage& stage = app_.stage();
        hint_.group->setPosition(0, stage.screenOriginY());
        hint_.group->setAlpha(0);
        // The caption beside the animation, brought to the strip's width.
        if (engine::Image* caption = picture(*hint_.group, card, kFlightAnimationX, kFlightHintY,
                                             kFlightHintY, kFlightAnimationScale)) {
            caption->setX(kFlightCaptionX);
            const float k = std::min({1.0f, kFlightCaptionWidth / caption->width(),
                                      kFlightCaptionHeight / caption->height()});
            caption->setScale(k, k);
        }
    } else {
        picture(*hint_.group, card, kCx, kDragHintY, kDragHintCaptionY, kDragHintScale);
    }
    layer_->toFront();
}

void Tutorial::removeHint() {
    if (!hint_.group) return;
    hint_.group->removeSelf();
    hint_.group = nullptr;
    assets_.release(tutorialCardName(hint_.card));
}

void Tutorial::endHint() {
    for (int i = 0; i < waitingCount_; ++i) {
        if (waiting_[i].card != TutorialCard::releaseToLaunch) continue;
        std::copy(waiting_.begin() + i + 1, waiting_.begin() + waitingCount_, waiting_.begin() + i);
        --waitingCount_;
        break;
    }
    if (hint_.group && !hint_.timed) removeHint();
}

void Tutorial::showCard() {
    progress_.see(tutorialCardName(TutorialCard::tapAndAim));
    card_ = layer_->newGroup();
    card_->setName(tutorialCardName(TutorialCard::tapAndAim));
    engine::Stage& stage = app_.stage();

    // The cover takes every touch, so nothing beneath reacts while the card is up.
    const float w = stage.visibleWidth(), h = stage.visibleHeight();
    engine::DisplayObject* cover = assets_.imageRect(*card_, "sceneGameImage", "dimmer", w, h);
    if (!cover) cover = card_->add<engine::Rect>(w, h);
    cover->setName("tutorialCover");
    cover->setPosition(kCx, kContentHeight / 2);
    cover->setAlpha(kCoverAlpha);
    cover->setHitTestable(true);
    cover->setTouchListener([](const engine::TouchEvent&) { return true; });
    // Over the whole visible area at every size of the window, for as long as the card is up.
    relayout_ = stage.addLayoutListener([cover, &stage] { stage.fill(*cover); });

    picture(*card_, TutorialCard::tapAndAim, kCx, kCardAnimationY, kCardCaptionY,
            kCardAnimationScale);
    ring_ = std::make_unique<engine::FocusRing>(app_);
    ring_->add(
        *button(*card_, "btn_tutorial_ok", "btnTutorialOK", kOkX, kCardButtonY, &Tutorial::onOk));
    ring_->add(*button(*card_, "btn_tutorial_skip", "btnTutorialSkip", kSkipX, kCardButtonY,
                       &Tutorial::onSkip));
    layer_->toFront();
}

engine::Image* Tutorial::picture(engine::Group& group, TutorialCard card, float x, float y,
                                 float captionY, float scale) {
    if (engine::Sprite* animation = assets_.sprite(group, tutorialCardName(card))) {
        animation->setName("tutorialAnimation");
        animation->setScale(scale, scale);
        animation->setPosition(x, y);
        animation->play();
    }
    engine::Image* caption = assets_.image(group, kSheet, captionOf(card));
    if (caption) {
        caption->setName("tutorialCaption");
        caption->setPosition(x, captionY);
    }
    return caption;
}

engine::DisplayObject* Tutorial::button(engine::Group& card, const char* frame, const char* name,
                                        float x, float y, void (Tutorial::*onTap)()) {
    engine::DisplayObject* b = assets_.image(card, kSheet, frame);
    if (!b) {
        // Without its picture the button is still there to be tapped: a card must always close.
        auto* stand = card.add<engine::Rect>(160, 66);
        stand->setFill({1, 1, 1, 0.8f});
        b = stand;
    }
    b->setName(name);
    b->setPosition(x, y);
    b->setTapListener([this, onTap](const engine::TapEvent&) {
        (this->*onTap)();
        return true;
    });
    // Press feedback.
    b->setTouchListener([b](const engine::TouchEvent& e) {
        b->setAlpha(e.phase == engine::TouchPhase::began ? 0.5f : 1);
        return true;
    });
    return b;
}

void Tutorial::closeCard() {
    ring_.reset();
    if (!card_) return;
    relayout_.reset();
    card_->removeSelf();
    card_ = nullptr;
    assets_.release(tutorialCardName(TutorialCard::tapAndAim));
}

void Tutorial::onOk() {
    closeCard();
    // The next hint is the drag's: decoded now, while the player reaches for the stem.
    if (wants(TutorialCard::releaseToLaunch)) {
        const std::string_view next[] = {tutorialCardName(TutorialCard::releaseToLaunch)};
        assets_.prefetch(app_.worker(), next);
    }
}

void Tutorial::onSkip() {
    progress_.skip();
    cardDueAt_ = -1;
    waitingCount_ = 0;
    closeCard();
}

}  // namespace game
