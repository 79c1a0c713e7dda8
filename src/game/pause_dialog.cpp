/*
 * Builds one hidden group with the dimmer, panel, four buttons and score text, and serves both a
 * pause and the end of a run by toggling what is visible in it. The constructor does the layout;
 * the show methods flip visibility, and showScore() changes the text whether or not the dialog is
 * up. A tap runs the hook moved into that button's listener and does not hide the dialog itself,
 * which is left to hide().
 */
#include "game/pause_dialog.h"

#include "assets/bitmap_text.h"
#include "engine/focus_ring.h"
#include "engine/input.h"
#include "engine/stage.h"
#include "game/run_art.h"
#include "game/run_rules.h"

namespace game {

namespace {
constexpr float kCx = kContentWidth / 2;
constexpr float kCy = kContentHeight / 2;
}  // namespace

PauseDialog::PauseDialog(RunArt& art, engine::Group& layer, float visibleWidth, float visibleHeight,
                         Hooks hooks)
    : art_(art) {
    group_ = layer.newGroup();
    layer.insert(0, group_);
    group_->setName("pauseDialog");

    engine::Image* dimmer = art.imageRect(*group_, "dimmer", visibleWidth, visibleHeight);
    dimmer->setPosition(kCx, kCy);
    // Over the whole visible area at every size of the window.
    relayout_ = group_->stage().addLayoutListener([dimmer] { dimmer->stage().fill(*dimmer); });

    engine::Image* panel = art.image(*group_, "background_settings_ongame");
    const float pw = panel->width(), ph = panel->height();
    // kCx is half of kContentWidth, so x comes to pw / 2: a panel 300 wide gets x 150, and x
    // equals kCx only when pw equals kContentWidth.
    panel->setPosition(kCx - (kContentWidth - pw) / 2, kCy);

    resume_ = button("game_button_resume", "btnResume", kCx + pw / 4, kCy + ph / 10,
                     std::move(hooks.onResume));
    restart_ = button("game_button_restart", "btnRestart", kCx - pw / 4, kCy + ph / 10,
                      std::move(hooks.onRestart));
    quit_ = button("game_button_quit", "btnQuit", kCx, kCy + ph / 4, std::move(hooks.onQuit));
    // Read before the next statement moves onShare out, since a moved-from std::function no longer
    // tells whether a hook was given.
    shareOffered_ = static_cast<bool>(hooks.onShare);
    share_ =
        button("button_share", "btnShare", resume_->x(), resume_->y(), std::move(hooks.onShare));
    share_->setVisible(false);

    scoreText_ = art.text(*group_, "fonts.artifikaCurrentscore", "0");
    if (scoreText_) {
        scoreText_->setName("dialogScoreText");
        scoreText_->reserve(kLongestScoreText);
        scoreText_->setAlign(engine::TextAlign::center);
        const float k = scaleForHeight(scoreText_, 72);
        scoreText_->setScale(k, k);
        // Puts 0.65 of the text's width left of kCx: at 100 wide it reaches 65 to the left and 35
        // to the right.
        scoreText_->setAnchorX(0.65f);
        scoreText_->setPosition(kCx, panel->y() - ph / 8);
    }

    group_->setVisible(false);
}

PauseDialog::~PauseDialog() {
    removeIfPresent(group_);
}

engine::Image* PauseDialog::button(const char* frame, const char* name, float x, float y,
                                   std::function<void()> onTap) {
    engine::Image* b = art_.image(*group_, frame);
    b->setName(name);
    b->setPosition(x, y);
    b->setTapListener([onTap = std::move(onTap)](const engine::TapEvent&) {
        onTap();
        return true;
    });
    // Press feedback.
    b->setTouchListener([b](const engine::TouchEvent& e) {
        b->setAlpha(e.phase == engine::TouchPhase::began ? 0.5f : 1);
        return true;
    });
    return b;
}

void PauseDialog::showPause() {
    group_->setVisible(true);
}

// Goes one way: showPause() does not bring Resume back, so after this call the dialog keeps the
// results' buttons.
void PauseDialog::showResults() {
    resume_->setVisible(false);
    share_->setVisible(shareOffered_);
    group_->setVisible(true);
}

void PauseDialog::hide() {
    group_->setVisible(false);
}

void PauseDialog::addControlsTo(engine::FocusRing& ring) {
    for (engine::Image* control : {resume_, restart_, quit_, share_}) ring.add(*control);
}

void PauseDialog::showScore(std::string_view text) {
    setTextOf(scoreText_, text);
}

}  // namespace game
