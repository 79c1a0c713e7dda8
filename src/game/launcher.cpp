#include "game/launcher.h"

#include "engine/app.h"
#include "engine/camera.h"
#include "game/outlines.h"
#include "game/run_art.h"
#include "game/run_model.h"

namespace game {

namespace {
constexpr float kBarWidth = 171;
constexpr float kBarHeight = 25;
// Degrees a held arrow key turns the stem each frame: the whole range in a little over a second.
constexpr float kTurnStep = 1.5f;
}  // namespace

// The bar, fixed on the screen over the rock, and the marker that walks along it every 25 ms
// until the launch.
class Launcher::PowerBar {
  public:
    PowerBar(engine::App& app, RunArt& art, engine::Group& screen, RunModel& run,
             const engine::DisplayObject& rock)
        : run_(run) {
        group_ = screen.newGroup();
        group_->setName("powerBarGroup");
        const float barX = rock.x() - 60;
        const float barY = rock.y() - 110;

        engine::Image* frame = art.image(*group_, "frame_powerbar");
        frame->setPosition(barX + kBarWidth / 2 - 10, barY + kBarHeight / 4);

        bar_ = art.image(*group_, "pb");
        bar_->setName("powerBar");
        bar_->setHeight(kBarHeight);
        bar_->setAnchorX(0);
        bar_->setPosition(barX, barY);

        marker_ = art.image(*group_, "pb_point");
        marker_->setName("powerIndicator");
        marker_->setPosition(barX, barY);
        swingTimer_ = app.startTimer(25, 0, [this](const engine::TimerEvent&) { swing(); });
    }
    ~PowerBar() {
        removeIfPresent(marker_);
        removeIfPresent(group_);
    }

    engine::Group& group() { return *group_; }
    double offset() const { return marker_->x() - bar_->x(); }

  private:
    void swing() {
        if (run_.state().isLaunched || bar_->isRemoved() || marker_->isRemoved()) {
            swingTimer_.reset();
            return;
        }
        const float w = bar_->width();
        swing_ = swingStep(swing_, w);
        marker_->setX(bar_->x() + static_cast<float>(swing_.offset(w)));
        run_.state().indicatorMovingRight = swing_.movingRight;
    }

    RunModel& run_;
    engine::Group* group_ = nullptr;
    engine::Image* bar_ = nullptr;
    engine::Image* marker_ = nullptr;
    Swing swing_;
    engine::TimerHandle swingTimer_;
};

Launcher::Launcher(engine::App& app, RunArt& art, engine::CameraView& view, engine::Group& screen,
                   RunModel& run, Hooks hooks)
    : app_(app), art_(art), screen_(screen), run_(run), hooks_(std::move(hooks)) {
    engine::Group& layer = view.layer(2);
    root_ = art.image(layer, "shooter_root");
    root_->setName("launcherRoot");
    root_->setPosition(136, 850 - kAds);
    app.physics().addBody(*root_, engine::BodyType::staticBody, {polygon(kRootOutline, 1, 0)});

    stem_ = art.image(layer, "shooter_stem");
    stem_->setName("launcherStem");
    stem_->setPosition(kStemPivotX, kStemPivotY);
    app.physics().addBody(*stem_, engine::BodyType::staticBody, {polygon(kStemOutline, 1, 0.2f)});
    // The pivot: the body keeps its origin, only the picture moves.
    stem_->setAnchor(0.15f, 0.6f);
    // The root is drawn in front of the stem.
    view.add(*stem_, 2);
    view.add(*root_, 2);
}

Launcher::~Launcher() {
    powerBar_.reset();
    removeIfPresent(root_);
    removeIfPresent(stem_);
}

void Launcher::startAiming(const engine::DisplayObject& rock) {
    powerBar_ = std::make_unique<PowerBar>(app_, art_, screen_, run_, rock);
    stem_->setTouchListener([this](const engine::TouchEvent& e) { return onStemTouch(e); });
    listening_ = true;
}

void Launcher::showPowerBar(bool shown) {
    if (powerBar_) powerBar_->group().setVisible(shown);
}

double Launcher::powerOffset() const {
    return powerBar_ ? powerBar_->offset() : 0.0;
}

bool Launcher::onStemTouch(const engine::TouchEvent& event) {
    if (!listening_) return false;
    const bool ours = stemHoldsTouch(event.id);
    const bool paused = hooks_.paused();
    // However the stem's touch ends, it gives the focus back, so that only a touch that begins
    // on the stem can aim later. Ended under the dialog or cancelled, it launches nothing.
    if (ours && (event.phase == engine::TouchPhase::cancelled ||
                 (event.phase == engine::TouchPhase::ended && paused))) {
        releaseStem();
        return false;
    }
    if (paused) return false;

    if (event.phase == engine::TouchPhase::began) {
        if (keyHolds_) return false;
        app_.input().setFocus(stem_, event.id);
        stemHasFocus_ = true;
        stemTouchId_ = event.id;
        previousX_ = event.x;
        previousY_ = event.y;
        showPowerBar(true);
        hooks_.onGrab();
        return true;
    }
    // Only the touch that began on the stem aims, even when another one moves over it.
    if (!ours) return false;

    if (event.phase == engine::TouchPhase::moved) {
        const engine::Vec2 pivot = stem_->parent()->localToContent({stem_->x(), stem_->y()});
        if (auto rotation = dragRotation(stem_->rotation(), pivot.x, pivot.y, previousX_,
                                         previousY_, event.x, event.y)) {
            stem_->setRotation(static_cast<float>(*rotation));
            run_.state().launchAngle = *rotation;
        }
        previousX_ = event.x;
        previousY_ = event.y;
    } else {
        launch();
    }
    return true;
}

// The note and the input's focus must agree: a touch whose id begins anew elsewhere has lost
// the focus, though its id is the same.
bool Launcher::stemHoldsTouch(int touchId) const {
    return stemHasFocus_ && touchId == stemTouchId_ && app_.input().focus(touchId) == stem_;
}

void Launcher::releaseStem() {
    if (app_.input().focus(stemTouchId_) == stem_) app_.input().setFocus(nullptr, stemTouchId_);
    if (stemHasFocus_ || keyHolds_) hooks_.onLetGo();
    stemHasFocus_ = false;
    keyHolds_ = false;
}

void Launcher::turn(int direction) {
    turning_ = direction;
    if (turning_ == 0 || !listening_) {
        turnFrames_.reset();
    } else if (!turnFrames_) {
        turnFrames_ = app_.frameListeners().add([this] { turnStep(); });
    }
}

// Within the open range the drag keeps to, and never while the dialog is up.
void Launcher::turnStep() {
    if (!listening_ || hooks_.paused()) return;
    const float rotation = stem_->rotation() + static_cast<float>(turning_) * kTurnStep;
    if (rotation <= -50 || rotation >= 0) return;
    stem_->setRotation(rotation);
    run_.state().launchAngle = rotation;
}

void Launcher::grab() {
    if (!listening_ || hooks_.paused() || stemHasFocus_ || keyHolds_) return;
    keyHolds_ = true;
    showPowerBar(true);
    hooks_.onGrab();
}

void Launcher::letGo() {
    if (!keyHolds_) return;
    if (!listening_ || hooks_.paused()) return releaseStem();
    launch();
}

void Launcher::launch() {
    releaseStem();
    hooks_.onRelease(powerOffset());

    engine::TransitionParams fade;
    fade.alpha = 0;
    app_.transitionTo(powerBar_->group(), std::move(fade));

    // Detached last: the listener is the one running now, so nothing may follow it.
    listening_ = false;
    turnFrames_.reset();
    stem_->setTouchListener({});
}

}  // namespace game
