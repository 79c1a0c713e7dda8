#include "game/game_scene.h"

#include <utility>

#include "engine/app.h"
#include "engine/camera.h"
#include "game/booster.h"
#include "game/course.h"
#include "game/hud.h"
#include "game/launcher.h"
#include "game/pause_dialog.h"
#include "game/rock.h"
#include "game/run_camera.h"
#include "game/run_model.h"
#include "game/run_sounds.h"
#include "online/services.h"
#include "shell/context.h"
#include "shell/music.h"
#include "shell/scene_names.h"

namespace game {

std::unique_ptr<engine::Scene> makeGameScene(shell::Context& context, online::Services& services,
                                             assets::Assets& assets, RunWatch& watch,
                                             TutorialProgress& tutorialProgress) {
    return std::make_unique<GameScene>(context, services, assets, watch, tutorialProgress);
}

// The first step: the upgrade levels are read as the instance is made.
GameScene::GameScene(shell::Context& context, online::Services& services, assets::Assets& assets,
                     RunWatch& watch, TutorialProgress& tutorialProgress)
    : context_(context),
      app_(context.app),
      services_(services),
      watch_(watch),
      assets_(assets),
      tutorialProgress_(tutorialProgress),
      art_(assets),
      levels_(context.progress.loadUpgradeLevels(shell::UpgradeReader::testsBounce)) {}

GameScene::~GameScene() {
    if (keys_) app_.input().removeListener(keys_);
    if (watch_.current_ == this) watch_.current_ = nullptr;
}

void GameScene::create(const engine::SceneEvent&) {
    // The rest of the first step, which needs the scene's view.
    // The world shows only within the visible area it is built for: a window made larger during
    // the run shows the background around it, never ground not laid yet or objects before their
    // time.
    const engine::Stage& stage = app_.stage();
    world_ = view().add<engine::ClipGroup>(stage.visibleWidth(), stage.visibleHeight());
    world_->setName("world");
    world_->setPosition(stage.screenOriginX(), stage.screenOriginY());
    cameraView_ = world_->add<engine::CameraView>(app_.frameListeners(), 8);
    cameraView_->setPosition(-stage.screenOriginX(), -stage.screenOriginY());
    cameraView_->setName("cameraView");
    app_.physics().start();
    app_.physics().setGravity(0, 9.8f);

    app_.scenes().removeHidden();
    app_.physics().start();
    services_.ads.init();
    model_ = std::make_unique<RunModel>(levels_, context_.progress.loadHighScoreRecord());
    gameMusic_ =
        shell::loadAndPlayBacksound(app_, context_.preferences, "sounds/backsound01.mp3", 31);
    sounds_ = std::make_unique<RunSounds>(app_, context_.preferences);
    rock_ = std::make_unique<Rock>(art_, cameraView_->layer(1));
    camera_ = std::make_unique<RunCamera>(app_, *cameraView_, *model_, *rock_);
    course_ =
        std::make_unique<Course>(app_, art_, *cameraView_, *camera_, *model_, *rock_, *sounds_);
    watch_.current_ = this;
}

void GameScene::show(const engine::SceneEvent& event) {
    if (event.phase == engine::ScenePhase::will) {
        showWill();
    } else {
        showDid();
    }
}

void GameScene::showWill() {
    engine::Stage& stage = app_.stage();
    background_ = art_.background(view(), stage.visibleWidth(), kContentHeight);
    if (background_) {
        background_->setName("background");
        background_->toBack();
        stage.cover(*background_);
        relayout_ = stage.addLayoutListener([this] { app_.stage().cover(*background_); });
    }

    RunState& s = model_->state();
    s.runHeight = 0;
    s.runDistance = 0;
    sounds_->play(Effect::runStart);

    rock_->makeBody(app_.physics(), model_->constants().rockBounce);
    course_->addStartGroundBody();
    hud_ = std::make_unique<Hud>(
        app_, art_, view(), *model_,
        Hud::Hooks{[this](const engine::TouchEvent& e) { return screenTouch(e); },
                   [this](const engine::TouchEvent& e) { pauseIconTouch(e); }});
    Launcher::Hooks aiming;
    aiming.paused = [this] {
        return (dialog_ && dialog_->visible()) || (tutorial_ && tutorial_->blocking());
    };
    aiming.onGrab = [this] {
        rock_->letTurn();
        tutorial_->reach(TutorialCard::releaseToLaunch);
    };
    aiming.onRelease = [this](double offset) { launch(offset); };
    aiming.onLetGo = [this] { tutorial_->endHint(); };
    launcher_ =
        std::make_unique<Launcher>(app_, art_, *cameraView_, view(), *model_, std::move(aiming));
    climbBound_ = app_.physics().afterEachSubstep([this] { rock_->holdClimbBound(); });
    // Sharing posts through the cloud back end to Facebook: it takes both.
    std::function<void()> share;
    if (services_.cloud.configured() && !services_.facebook.appId().empty())
        share = [this] { services_.share.share(hud_->scoreText()); };
    dialog_ = std::make_unique<PauseDialog>(
        art_, hud_->dialogLayer(), stage.visibleWidth(), stage.visibleHeight(),
        PauseDialog::Hooks{[this] { resume(); }, [this] { restart(); }, [this] { quit(); },
                           std::move(share)});
    // The dialog's buttons for the keys; Escape and P there are the play's own (runKey).
    dialogRing_ = std::make_unique<engine::FocusRing>(app_);
    dialog_->addControlsTo(*dialogRing_);
    tutorial_ = std::make_unique<Tutorial>(app_, assets_, tutorialProgress_, view());

    s.distanceOrigin = rock_->x();
}

void GameScene::showDid() {
    // A window that loses the focus or is minimised pauses the run, as the pause icon does.
    lifecycle_ = app_.addLifecycleListener([this](engine::Lifecycle event) {
        if (event == engine::Lifecycle::suspend || event == engine::Lifecycle::hide) pauseUnseen();
    });
    rock_->drop();
    launcher_->startAiming(rock_->sprite());
    // Before the dialog's ring and the menu's keys; a card's ring, made later, comes first and
    // passes on all but its own keys.
    keys_ =
        app_.input().addKeyListener([this](const engine::KeyEvent& e) { return runKey(e); }, true);
    listenToFrames();
    course_->startSpawner();
    booster_ = std::make_unique<Booster>(app_, *model_, *rock_, *hud_);
    hud_->showZeroScores();
    dialog_->showScore(hud_->scoreText());
    tutorial_->reach(TutorialCard::tapAndAim);
}

void GameScene::listenToFrames() {
    // The test keeps a second call from registering the handler twice, for instance when resume
    // runs with the listener still in place.
    if (!frameListener_) frameListener_ = app_.frameListeners().add([this] { enterFrame(); });
}

void GameScene::enterFrame() {
    RunState& s = model_->state();
    if (!s.isLaunched) return;

    hud_->showIndicators(rock_->sprite(), course_->lastMushroom(), course_->lastLeafPoint(),
                         course_->lastPowerUp());
    const engine::Vec2 v = rock_->velocity();
    if (auto push = forwardPush(v.x)) rock_->applyForce(*push);
    // The launch force only acts in this frame's physics step, so the velocity read now is the
    // one from before the launch: the stop test waits for the first frame after it.
    const bool launchFrame = std::exchange(launchFrame_, false);
    if (!launchFrame && isStopped(v.x, v.y, s.isOnGround, rock_->y())) s.isRunOver = true;
    // endRun removes this handler: the steps below still run once, in this last frame.
    if (s.isRunOver) endRun();
    camera_->follow();
    course_->scheduleGroundAdvance();
    updateScore();
    if (s.isOnGround) {
        if (auto drag = groundDrag(rock_->velocity().x, model_->constants().groundDragPercent))
            rock_->applyForce(*drag);
    }
    if (!s.isRunOver) reachFlightMoments(launchFrame);
}

void GameScene::reachFlightMoments(bool launchFrame) {
    const RunState& s = model_->state();
    // The launch force acts in the launch frame's physics step: the booster's card waits for it.
    if (!launchFrame) tutorial_->reach(TutorialCard::tapTheScreen);
    const engine::Stage& stage = app_.stage();
    const engine::Bounds screen{stage.screenOriginX(), stage.screenOriginY(),
                                stage.screenOriginX() + stage.visibleWidth(),
                                stage.screenOriginY() + stage.visibleHeight(), false};
    static constexpr std::pair<TutorialCard, CourseObject> kMet[] = {
        {TutorialCard::mushroom, CourseObject::mushroom},
        {TutorialCard::mud, CourseObject::mud},
        {TutorialCard::leafPoint, CourseObject::leafPoint},
        {TutorialCard::meteor, CourseObject::powerUp},
    };
    for (const auto& [card, object] : kMet) {
        if (tutorial_->wants(card) && course_->inView(object, screen)) tutorial_->reach(card);
    }
    if (s.isBoosting) tutorial_->reach(TutorialCard::energyWillBe);
}

void GameScene::launch(double offset) {
    // The first enterFrame after this takes the true value, leaves false behind and skips the stop
    // test; the second one takes false and tests. Without it, the near-zero speed of a rock still
    // waiting to be thrown could end the run at once.
    launchFrame_ = true;
    RunState& s = model_->state();
    // Clamped in the state itself, so the force below and the published launchAngle use the same
    // limited value.
    s.launchAngle = clampLaunchAngle(s.launchAngle);
    rock_->letTurn();
    app_.physics().start();
    app_.physics().setGravity(0, static_cast<float>(model_->constants().worldGravity));
    s.groundLevelAtLaunch = course_->startGroundLevel();
    rock_->applyForce(launchForce(offset, s.launchAngle, model_->constants().launchForceFactor));
    s.isBoosting = false;
    // This flag lets enterFrame past its first test, lets screenTouch pass touches to the booster
    // and stops resume from showing the power bar again.
    s.isLaunched = true;
}

void GameScene::updateScore() {
    // Measured first, because showScore reads the model's score. It returns true only when the
    // rounded score differs from the one on show: if 120 is shown and the next frame still gives
    // 120, the dialog is left alone, even if the best score's text was set again.
    model_->measure(rock_->x(), rock_->y());
    // The dialog always shows the panel's text.
    if (hud_->showScore()) dialog_->showScore(hud_->scoreText());
}

// Reached from enterFrame once isRunOver is set. Dropping the listener keeps later frames from
// counting and saving the same run again.
void GameScene::endRun() {
    services_.ads.countRun(online::RunEnd::finished);
    dialog_->showResults();
    frameListener_.reset();
    // finalScore is dereferenced only after finish has returned true.
    if (model_->finish()) services_.leaderboard.addScoreToLeaderboard(*model_->finalScore());
    // Both records, changed or not; a store that fails is not retried.
    context_.progress.saveUpgradeLevels(model_->levels());
    context_.progress.saveHighScoreRecord(model_->best());
}

// Booster touches count after the launch, while no dialog is up; they never claim the touch, so
// it also reaches what lies beneath.
bool GameScene::screenTouch(const engine::TouchEvent& event) {
    if (!model_->state().isLaunched || dialog_->visible()) return false;
    if (booster_) booster_->touch(event.phase);
    return false;
}

void GameScene::pauseIconTouch(const engine::TouchEvent& event) {
    if (event.phase == engine::TouchPhase::began && !dialog_->visible()) {
        sounds_->play(Effect::pauseIcon);
        hud_->setPauseIconPressed(true);
        pause();
    } else if (event.phase == engine::TouchPhase::ended ||
               event.phase == engine::TouchPhase::cancelled) {
        hud_->setPauseIconPressed(false);
    }
}

// The play's keys. Up and Down (the stick, the d-pad) turn the stem while aiming; Space (A)
// held grabs the stem and its release launches, and in flight it boosts as a finger does. P or
// Escape (Start, B) pause, and in the dialog resume or, in the results, quit; they act on their
// release, as the exit alert does, and never reach it. The dialog's and a card's own keys go on
// to their rings.
bool GameScene::runKey(const engine::KeyEvent& event) {
    RunState& s = model_->state();
    const bool down = event.phase == engine::KeyPhase::down;
    if ((event.name == "Up" || event.name == "Down") && !down) launcher_->turn(0);
    if (event.name == "back" || event.name == "P") {
        if (down) {
            pauseKeyHeld_ = true;
        } else if (std::exchange(pauseKeyHeld_, false)) {
            if (!dialog_->visible()) {
                if (!s.isRunOver && !tutorial_->blocking()) {
                    sounds_->play(Effect::pauseIcon);
                    pause();
                }
            } else if (model_->isOver()) {
                quit();
            } else {
                resume();
            }
        }
        return true;
    }
    if (event.name == "Space" && !down && std::exchange(spaceHeld_, false)) {
        if (s.isLaunched) {
            if (booster_) booster_->touch(engine::TouchPhase::ended);
        } else {
            launcher_->letGo();
        }
        return true;
    }
    if (dialog_->visible() || tutorial_->blocking()) return false;
    if (event.name == "Space" && down) {
        spaceHeld_ = true;
        if (!s.isLaunched) {
            launcher_->grab();
        } else if (booster_ && !s.isRunOver) {
            booster_->touch(engine::TouchPhase::began);
        }
        return true;
    }
    if ((event.name == "Up" || event.name == "Down") && !s.isLaunched) {
        if (down) launcher_->turn(event.name == "Up" ? -1 : 1);
        return true;
    }
    return false;
}

void GameScene::pause() {
    model_->state().isBoosting = false;
    dialog_->showPause();
    app_.physics().pause();
    frameListener_.reset();
    launcher_->showPowerBar(false);
}

// While aiming or in flight; a card up holds the run already, and the results need no pause.
void GameScene::pauseUnseen() {
    if (dialog_->visible() || model_->state().isRunOver || tutorial_->blocking()) return;
    pause();
}

void GameScene::resume() {
    if (!model_->state().isLaunched) launcher_->showPowerBar(true);
    sounds_->play(Effect::dialogButton);
    listenToFrames();
    // With the gravity turned upwards the world stays paused: only the dialog leads out.
    if (app_.physics().gravity().y > 0) app_.physics().start();
    dialog_->hide();
}

void GameScene::restart() {
    if (!model_->isOver()) services_.ads.countRun(online::RunEnd::abandoned);
    sounds_->play(Effect::dialogButton);
    app_.scenes().gotoScene(shell::scene::retry);
}

void GameScene::quit() {
    shell::destroySoundWithFadeOut(app_, gameMusic_);
    sounds_->play(Effect::dialogButton);
    app_.scenes().removeScene(shell::scene::game);
    app_.scenes().gotoScene(shell::scene::menu);
}

// Everything the run built goes, the world first; the music is left as quit or restart left it.
void GameScene::destroy(const engine::SceneEvent&) {
    lifecycle_.reset();
    relayout_.reset();
    app_.input().removeListener(std::exchange(keys_, 0));
    cameraView_->destroyView();
    removeIfPresent(world_);
    model_->state().isRunOver = true;
    frameListener_.reset();
    climbBound_.reset();
    tutorial_.reset();
    booster_.reset();
    launcher_.reset();
    dialogRing_.reset();
    dialog_.reset();
    hud_.reset();
    course_.reset();
    camera_.reset();
    rock_.reset();
    removeIfPresent(background_);
    sounds_.reset();
    if (watch_.current_ == this) watch_.current_ = nullptr;
}

// Null before create and after destroy; rockVelocity and powerOffset give zero in the same way
// when their part is absent.
const engine::DisplayObject* GameScene::rock() const {
    return rock_ ? &rock_->sprite() : nullptr;
}

engine::Vec2 GameScene::rockVelocity() const {
    return rock_ ? rock_->velocity() : engine::Vec2{};
}

double GameScene::powerOffset() const {
    return launcher_ ? launcher_->powerOffset() : 0.0;
}

void GameScene::publish(nlohmann::json& out) const {
    if (!rock_ || rock_->sprite().isRemoved()) return;
    const RunState& s = model_->state();
    const engine::Vec2 v = rock_->velocity();
    out["rockX"] = rock_->x();
    out["rockY"] = rock_->y();
    out["rockVX"] = v.x;
    out["rockVY"] = v.y;
    out["rockSequence"] = rock_->sprite().sequence();
    // Where the view shows the world: a point (x, y) of it is on the screen at (x, y) + view.
    out["viewX"] = cameraView_->offset().x;
    out["viewY"] = cameraView_->offset().y;
    out["runDistance"] = s.runDistance;
    out["runHeight"] = s.runHeight;
    out["score"] = model_->score();
    out["isLaunched"] = s.isLaunched;
    out["isRunOver"] = s.isRunOver;
    out["isOnGround"] = s.isOnGround;
    out["isBoosting"] = s.isBoosting;
    out["gauge"] = hud_ ? hud_->gaugeWidth() : 0.0f;
    out["leafPointBonus"] = s.leafPointBonus;
    out["powerUpsCollected"] = s.powerUpsCollected;
    out["playCounter"] = context_.process.playCounter;
    out["powerOffset"] = static_cast<float>(powerOffset());
    out["launchAngle"] = s.launchAngle;
    const char* card = tutorial_ ? tutorial_->showing() : nullptr;
    out["tutorialCard"] = card ? card : "";
    const char* hint = tutorial_ ? tutorial_->hinting() : nullptr;
    out["tutorialHint"] = hint ? hint : "";
}

}  // namespace game
