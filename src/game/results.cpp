// Pause, the end of a run and its results, the two ways out (restart and quit),
// and what the scene releases when it goes.
#include "assets/assets.h"
#include "game/run_scene.h"
#include "online/services.h"
#include "shell/context.h"
#include "shell/music.h"
#include "shell/scene_names.h"

namespace game {

namespace {
constexpr float kCx = kContentWidth / 2;
constexpr float kCy = kContentHeight / 2;
}  // namespace

// Needs hudGroup_ to exist already. The dialog is built once and stays hidden until the pause icon
// or endRun shows it.
void GameScene::buildPauseDialog() {
    engine::Stage& stage = app_.stage();
    pauseDialog_ = hudGroup_->newGroup();
    hudGroup_->insert(0, pauseDialog_);  // behind the booster group
    pauseDialog_->setName("pauseDialog");

    engine::Image* dimmer =
        imageRect(*pauseDialog_, "dimmer", stage.visibleWidth(), stage.visibleHeight());
    dimmer->setPosition(kCx, kCy);

    engine::Image* panel = image(*pauseDialog_, "background_settings_ongame");
    const float pw = panel->width(), ph = panel->height();
    panel->setPosition(kCx - (kContentWidth - pw) / 2, kCy);

    // The buttons share one tap handler that tells them apart by name, so a name changed here has
    // to change in onButtonDialogPauseClicked too.
    auto button = [&](const char* frame, const char* name, float x, float y) {
        engine::Image* b = image(*pauseDialog_, frame);
        b->setName(name);
        b->setPosition(x, y);
        b->setTapListener(
            [this](const engine::TapEvent& e) { return onButtonDialogPauseClicked(e); });
        b->setTouchListener([this](const engine::TouchEvent& e) { return onDialogButtonTouch(e); });
        return b;
    };
    btnResume_ = button("game_button_resume", "btnResume", kCx + pw / 4, kCy + ph / 10);
    button("game_button_restart", "btnRestart", kCx - pw / 4, kCy + ph / 10);
    button("game_button_quit", "btnQuit", kCx, kCy + ph / 4);
    btnShare_ = button("button_share", "btnShare", btnResume_->x(), btnResume_->y());
    btnShare_->setVisible(false);

    dialogScoreText_ = assets_.text(*pauseDialog_, "fonts.artifikaCurrentscore", "0");
    if (dialogScoreText_) {
        dialogScoreText_->setName("dialogScoreText");
        dialogScoreText_->setAlign(engine::TextAlign::center);
        const float k = scaleForHeight(dialogScoreText_, 72);
        dialogScoreText_->setScale(k, k);
        dialogScoreText_->setAnchorX(0.65f);
        dialogScoreText_->setPosition(kCx, panel->y() - ph / 8);
    }

    pauseDialog_->setVisible(false);
}

bool GameScene::pauseDialogVisible() const {
    return pauseDialog_ && pauseDialog_->visible();
}

// Pausing happens on began, and only while the dialog is down. The tint is restored without asking
// about the dialog, since the touch that opened it ends with the dialog already up.
bool GameScene::onButtonPauseClicked(const engine::TouchEvent& event) {
    if (event.phase == engine::TouchPhase::began && !pauseDialogVisible()) {
        playEffect(Effect::btnOnGame01);
        pauser_->setTint({1, 1, 0, 1});
        // Cleared here so that the run does not resume with a boost still on.
        run_.isBoosting = false;
        pauseDialog_->setVisible(true);
        app_.physics().pause();
        removeEnterFrame();
        if (powerBarGroup_) powerBarGroup_->setVisible(false);
    } else if (event.phase == engine::TouchPhase::ended ||
               event.phase == engine::TouchPhase::cancelled) {
        pauser_->setTint({1, 1, 1, 1});
    }
    return false;
}

bool GameScene::onDialogButtonTouch(const engine::TouchEvent& event) {
    if (event.target) event.target->setAlpha(event.phase == engine::TouchPhase::began ? 0.5f : 1);
    return true;
}

// Resume reverses what onButtonPauseClicked did; Restart and Quit leave through the scene manager.
// The destroyed_ check drops a tap that arrives after destroy has removed the scene's objects.
bool GameScene::onButtonDialogPauseClicked(const engine::TapEvent& event) {
    if (!event.target || destroyed_) return false;
    const std::string& name = event.target->name();
    if (name == "btnResume") {
        // After the launch the bar must stay hidden, although pausing hid it without asking.
        if (!run_.isLaunched && powerBarGroup_) powerBarGroup_->setVisible(true);
        playEffect(Effect::btnOnGame00);
        installEnterFrame();
        // The view reads the target this frame's handler sets, so it goes back behind it.
        if (cameraView_->tracking()) {
            cameraView_->stopTracking();
            cameraView_->track();
        }
        // With the gravity turned upwards the world stays paused: only the dialog
        // leads out.
        if (app_.physics().gravity().y > 0) app_.physics().start();
        pauseDialog_->setVisible(false);
    } else if (name == "btnRestart") {
        // endRun counts a finished run itself, so with isRunOver set nothing is added a second
        // time.
        if (!run_.isRunOver) ++context_.process.playCounter;
        playEffect(Effect::btnOnGame00);
        app_.scenes().gotoScene(shell::scene::retry);
    } else if (name == "btnQuit") {
        // Quit leaves playCounter as it is. The music's fade is started before the scene that
        // holds its handle is removed.
        shell::destroySoundWithFadeOut(app_, gameMusic_);
        playEffect(Effect::btnOnGame00);
        app_.scenes().removeScene(shell::scene::game);
        app_.scenes().gotoScene(shell::scene::menu);
    } else if (name == "btnShare") {
        // The post is the score as the dialog shows it, commas included.
        services_.facebook.doPostScore(scoreText_);
    }
    return true;
}

// Must run once per run: a second call would count the play again and credit the same power-ups
// twice. The records are stored last, after the best score and the points have taken in this run.
void GameScene::endRun() {
    // Restarts in mid-run count too: with the counter at 2 after two of them, this end makes it 3
    // and the ad is requested. Nothing here resets the counter.
    if (++context_.process.playCounter >= 3) services_.ads.showInterstitial();

    btnResume_->setVisible(false);
    btnShare_->setVisible(true);
    removeEnterFrame();
    pauseDialog_->setVisible(true);

    const double f = roundedScore(run_.runDistance + run_.leafPointBonus);
    finalScore_ = static_cast<int64_t>(f);
    // Strictly greater: with a best of 1200, a run of 1200 sends nothing to the leaderboard and
    // 1201 does. finalScore_ was set just above, so it can be dereferenced.
    if (highScoreRecord_.highScoreX < f) {
        highScoreRecord_.highScoreX = f;
        services_.leaderboard.addScoreToLeaderboard(*finalScore_);
    }
    if (run_.powerUpsCollected > 0) upgrades::credit(upgradePoints_, run_.powerUpsCollected);
    storeRecords();
}

// Both records, changed or not, as they were read with the run's changes: fields this game
// does not know stay. A store that fails is not retried.
void GameScene::storeRecords() {
    shell::Record points = upgradeRecord_;
    if (run_.powerUpsCollected > 0) points["powerUpLeft"] = upgradePoints_.powerUpLeft;
    context_.storage.saveTable(points, shell::kUpgradeFile);

    shell::Record best = highScoreStored_;
    // Only a field whose number differs is overwritten; an equal one goes back just as it was
    // read.
    if (highScoreRecord_.highScoreX != shell::numberField(best, "highScoreX")) {
        best["highScoreX"] = static_cast<int64_t>(highScoreRecord_.highScoreX);
    }
    if (highScoreRecord_.highScoreY != shell::numberField(best, "highScoreY")) {
        best["highScoreY"] = highScoreRecord_.highScoreY;
    }
    context_.storage.saveTable(best, shell::kHighScoreFile);
}

// Once the view is gone, stops the frame handler and the timers before removing the objects they
// could work on, and releases the sounds last.
void GameScene::destroy(const engine::SceneEvent&) {
    cameraView_->destroyView();

    run_.isRunOver = true;
    removeEnterFrame();
    // The timers would stop on their next tick, but this scene is gone by then.
    for (engine::TimerHandle* timer : {&swingTimer_, &spawnTimer_, &boosterTimer_, &bestScoreTimer_,
                                       &groundAdvanceTimer_, &nudgeTimer_})
        timer->reset();
    pendingNudges_ = 0;

    // Skips objects that were never created or are already gone, for example a child removed along
    // with its group.
    auto remove = [](engine::DisplayObject* object) {
        if (object && !object->isRemoved()) object->removeSelf();
    };
    remove(boosterGaugeFrame_);
    remove(powerIndicator_);
    remove(powerBarGroup_);
    // The pause dialog is a child of this group and goes with it, so it needs no line of its own.
    remove(hudGroup_);
    remove(scorePanel_);
    remove(indicatorGroup_);
    remove(background_);
    remove(launcherRoot_);
    remove(launcherStem_);
    remove(startGround_.ground0);
    remove(startGround_.ground1);

    destroyed_ = true;
    for (engine::SoundHandle& sound : gameSounds_) {
        if (sound) app_.audio().release(sound);
    }
}

}  // namespace game
