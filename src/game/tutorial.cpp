#include "game/tutorial.h"

#include <string_view>
#include <vector>

#include "assets/assets.h"
#include "engine/app.h"
#include "engine/input.h"
#include "game/run_rules.h"
#include "shell/storage.h"

namespace game {

namespace {

constexpr const char* kSheet = "tutorialImage";
constexpr float kCx = kContentWidth / 2;
// A blocking card: the animation (446 x 404) high on the screen, its caption under it, and the
// buttons under that, OK on the thumb's side.
constexpr float kAnimationY = 360, kCaptionY = 650, kButtonY = 800;
constexpr float kOkX = kCx + 100, kSkipX = kCx - 120;
// The hint, smaller, between the score panel and the power bar, clear of the launcher.
constexpr float kHintY = 300, kHintCaptionY = 475, kHintScale = 0.75f;

struct CardArt {
    const char* animation;
    const char* caption;
};

// By card, in the order of the enumeration.
constexpr CardArt kArt[kTutorialCards] = {
    {"tutorialTapAndAim", "tap_and_aim"},
    {"tutorialThePowerOf", "the_power_of"},
    {"tutorialReleaseToLaunch", "release_to_launch"},
    {"tutorialTapTheScreen", "tap_the_screen"},
    {"tutorialMushroom", "hit_mushroom"},
    {"tutorialMud", "avoid_the_mud"},
    {"tutorialLeafpoint", "get_leaf_point"},
    {"tutorialMeteor", "get_meteor"},
    {"tutorialEnergyWillBe", "energy"},
};

const CardArt& artOf(TutorialCard card) {
    return kArt[static_cast<int>(card)];
}

}  // namespace

const char* tutorialCardName(TutorialCard card) {
    return artOf(card).animation;
}

Tutorial::Tutorial(engine::App& app, assets::Assets& assets, shell::Preferences& preferences,
                   TutorialProgress& progress, engine::Group& screen, Hooks hooks)
    : app_(app),
      assets_(assets),
      preferences_(preferences),
      progress_(progress),
      hooks_(std::move(hooks)) {
    layer_ = screen.newGroup();
    layer_->setName("tutorial");
    if (!on()) return;
    // Decoded now, with the run's set-up, rather than in the frame a card comes up.
    std::vector<std::string_view> sheets{kSheet};
    for (int i = 0; i < kTutorialCards; ++i) {
        if (!progress_.seen(static_cast<TutorialCard>(i))) sheets.push_back(kArt[i].animation);
    }
    assets_.preload(sheets);
}

Tutorial::~Tutorial() {
    ring_.reset();
    if (!layer_->isRemoved()) layer_->removeSelf();
}

bool Tutorial::on() const {
    return shell::boolField(preferences_.settings, "tutorial", true);
}

bool Tutorial::wants(TutorialCard card) const {
    return on() && !progress_.seen(card);
}

const char* Tutorial::showing() const {
    return card_ ? tutorialCardName(cardShown_) : nullptr;
}

void Tutorial::reach(TutorialCard card) {
    if (!wants(card)) return;
    if (card == TutorialCard::releaseToLaunch) {
        progress_.see(card);
        if (!hint_) {
            hint_ = layer_->newGroup();
            hint_->setName(artOf(card).animation);
            picture(*hint_, card, kHintY, kHintCaptionY, kHintScale);
            layer_->toFront();
        }
        if (progress_.allSeen()) finish();
        return;
    }
    if (card_) {
        for (int i = 0; i < waitingCount_; ++i)
            if (waiting_[i] == card) return;
        waiting_[waitingCount_++] = card;
        return;
    }
    show(card);
    if (hooks_.onHold) hooks_.onHold();
}

void Tutorial::show(TutorialCard card) {
    progress_.see(card);
    cardShown_ = card;
    card_ = layer_->newGroup();
    card_->setName(artOf(card).animation);
    engine::Stage& stage = app_.stage();

    // The cover takes every touch, so nothing beneath reacts while the card is up; it dims the
    // play as the pause dialog does.
    const float w = stage.visibleWidth(), h = stage.visibleHeight();
    engine::DisplayObject* cover = assets_.imageRect(*card_, "sceneGameImage", "dimmer", w, h);
    if (!cover) cover = card_->add<engine::Rect>(w, h);
    cover->setName("tutorialCover");
    cover->setPosition(kCx, kContentHeight / 2);
    cover->setHitTestable(true);
    cover->setTouchListener([](const engine::TouchEvent&) { return true; });
    // Over the whole visible area at every size of the window, for as long as the card is up.
    relayout_ = stage.addLayoutListener([cover, &stage] {
        cover->setWidth(stage.visibleWidth());
        cover->setHeight(stage.visibleHeight());
    });

    picture(*card_, card, kAnimationY, kCaptionY);
    ring_ = std::make_unique<engine::FocusRing>(app_);
    ring_->add(
        *button(*card_, "btn_tutorial_ok", "btnTutorialOK", kOkX, kButtonY, &Tutorial::onOk));
    ring_->add(*button(*card_, "btn_tutorial_skip", "btnTutorialSkip", kSkipX, kButtonY,
                       &Tutorial::onSkip));
    layer_->toFront();
    // Seen once shown: a player who leaves the game over the last card has seen them all.
    if (progress_.allSeen()) finish();
}

void Tutorial::picture(engine::Group& group, TutorialCard card, float y, float captionY,
                       float scale) {
    if (engine::Sprite* animation = assets_.sprite(group, artOf(card).animation)) {
        animation->setName("tutorialAnimation");
        animation->setScale(scale, scale);
        animation->setPosition(kCx, y);
        animation->play();
    }
    if (engine::Image* caption = assets_.image(group, kSheet, artOf(card).caption)) {
        caption->setName("tutorialCaption");
        caption->setPosition(kCx, captionY);
    }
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
    relayout_.reset();
    ring_.reset();
    if (card_) card_->removeSelf();
    card_ = nullptr;
}

void Tutorial::onOk() {
    closeCard();
    if (waitingCount_ > 0) {
        const TutorialCard next = waiting_[0];
        for (int i = 1; i < waitingCount_; ++i) waiting_[i - 1] = waiting_[i];
        --waitingCount_;
        show(next);
        return;
    }
    if (hooks_.onRelease) hooks_.onRelease();
}

void Tutorial::onSkip() {
    finish();
    closeCard();
    waitingCount_ = 0;
    endHint();
    if (hooks_.onRelease) hooks_.onRelease();
}

void Tutorial::endHint() {
    if (hint_) hint_->removeSelf();
    hint_ = nullptr;
}

// Stored at once: a player who has been through it never sees it again, whatever comes later.
void Tutorial::finish() {
    if (!on()) return;
    preferences_.settings["tutorial"] = false;
    preferences_.savePref();
}

}  // namespace game
