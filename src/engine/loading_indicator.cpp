/*
 * Builds the busy view in the stage's overlay on the first show() and drops it whole in hide().
 * view_ tells whether it is up: while it is set, show() just changes the caption, and the other
 * pointers refer to its children.
 */
#include "engine/loading_indicator.h"

#include "engine/display.h"
#include "engine/input.h"
#include "engine/stage.h"

namespace engine {

namespace {

constexpr Color kCover{0, 0, 0, 0.45f};
constexpr Color kInk{1, 1, 1, 1};
constexpr float kSpinnerScale = 0.5f;
constexpr float kCaptionGap = 16;
constexpr float kCaptionWidth = 440;

}  // namespace

LoadingIndicator::LoadingIndicator(Stage& stage) : stage_(stage) {}

LoadingIndicator::~LoadingIndicator() {
    hide();
}

void LoadingIndicator::show(std::string_view caption) {
    // The copy is made before the old caption is replaced, so a view of caption() itself may be
    // passed in.
    caption_ = std::string(caption);
    if (view_) {
        captionText_->setText(caption_);
        captionText_->setVisible(!caption_.empty());
        return;
    }
    const float cx = stage_.contentWidth() / 2, cy = stage_.contentHeight() / 2;
    view_ = stage_.overlay().newGroup();
    view_->setName("loading");
    // Beneath the alerts and the service views, which may open while it shows.
    view_->toBack();

    cover_ = view_->add<Rect>(stage_.visibleWidth(), stage_.visibleHeight());
    cover_->setName("loadingCover");
    cover_->setFill(kCover);
    cover_->setPosition(cx, cy);
    cover_->setHitTestable(true);
    // A cancellation passes, so that what was touched before learns that its touch is over.
    cover_->setTouchListener([](const TouchEvent& e) { return e.phase != TouchPhase::cancelled; });

    float bottom = cy;
    // The factory is asked only when the view is built, so a spinner set while the indicator shows
    // appears after the next hide() and show().
    if (makeSpinner_) {
        if (DisplayObject* spinner = makeSpinner_(*view_)) {
            spinner->setName("loadingSpinner");
            spinner->setScale(kSpinnerScale, kSpinnerScale);
            spinner->setPosition(cx, cy);
            // Half the scaled height below the centre: a spinner 120 high ends at cy + 30, which
            // puts the caption's top at cy + 46. Without a spinner it is at cy + 16.
            bottom = cy + spinner->height() * kSpinnerScale / 2;
        }
    }
    TextOptions options;
    options.text = caption_;
    options.fontSize = 26;
    options.wrapWidth = kCaptionWidth;
    options.align = TextAlign::center;
    options.color = kInk;
    captionText_ = view_->add<Text>(std::move(options));
    captionText_->setName("loadingCaption");
    captionText_->setAnchor(0.5f, 0);
    captionText_->setPosition(cx, bottom + kCaptionGap);
    captionText_->setVisible(!caption_.empty());
}

void LoadingIndicator::hide() {
    if (!view_) return;
    view_->removeSelf();
    // The children went with the view, so every pointer into it is cleared; relayout() relies on
    // this to do nothing while hidden.
    view_ = nullptr;
    cover_ = nullptr;
    captionText_ = nullptr;
    caption_.clear();
}

void LoadingIndicator::relayout() {
    if (!cover_) return;
    // Only the size follows the window; the cover keeps the centre it got in show().
    cover_->setWidth(stage_.visibleWidth());
    cover_->setHeight(stage_.visibleHeight());
}

}  // namespace engine
