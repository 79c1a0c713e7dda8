#include "game/autoplay.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "assets/bitmap_text.h"
#include "engine/app.h"
#include "engine/log.h"
#include "game/run_model.h"
#include "game/run_probe.h"
#include "shell/scene_names.h"
#include "upgrades/upgrade_rules.h"

namespace game {

namespace {

using engine::DisplayObject;
using engine::Group;
using engine::TouchPhase;

// The stem is grabbed this far along its length from the pivot.
constexpr float kGrip = 180;
// A flight that has not ended after three minutes is given up through the pause dialog.
constexpr int kFlightLimitFrames = 30 * 180;
// How long the pause dialog may take to show its restart button before the icon is tapped again.
constexpr int kPauseRetryFrames = 15;
// A flight is worth boosting once the rock falls, moving right, clearly above the ground: held
// then, the booster turns the fall into a long glide.
constexpr double kBoostSpeedX = 100;
constexpr double kBoostAboveY = 720;
// How long the menu may go without showing its start button.
constexpr int kMenuLimitFrames = 30 * 10;
// How long a tap on the upgrade button may go unanswered, and a buy that moves no point, before
// the panels are given up for this visit.
constexpr int kShopLimitFrames = 30 * 10;
// Frames between two buys, so that each is a tap of its own.
constexpr int kBuyEveryFrames = 2;

// The first visible object that matches, itself before its children, topmost child first.
template <class Matches>
const DisplayObject* findVisibleIf(const DisplayObject& object, const Matches& matches) {
    // A hidden or removed object ends the search for its whole branch, so nothing inside an
    // invisible panel is ever returned.
    if (!object.visible() || object.isRemoved()) return nullptr;
    if (matches(object)) return &object;
    if (const auto* group = dynamic_cast<const Group*>(&object)) {
        for (int i = group->numChildren() - 1; i >= 0; --i) {
            if (const DisplayObject* found = findVisibleIf(*group->child(i), matches)) return found;
        }
    }
    return nullptr;
}

// Names need not be unique: of two visible objects with the same name, the one in the topmost
// branch wins.
const DisplayObject* findVisible(const DisplayObject& object, std::string_view name) {
    return findVisibleIf(object, [name](const DisplayObject& o) { return o.name() == name; });
}

// The menu's start button: the picture of the frame "start_game".
const DisplayObject* findStartButton(const DisplayObject& object) {
    return findVisibleIf(object, [](const DisplayObject& o) {
        const auto* image = dynamic_cast<const engine::Image*>(&o);
        return image && image->sheet()->frame(image->frameIndex()).name == "start_game";
    });
}

// The topmost visible object that takes taps or touches, for closing an overlay.
const DisplayObject* findButton(const DisplayObject& object) {
    if (!object.visible() || object.isRemoved()) return nullptr;
    // Children are asked before the object itself, the reverse of findVisibleIf, so a button wins
    // over a panel around it that also listens for touches.
    if (const auto* group = dynamic_cast<const Group*>(&object)) {
        for (int i = group->numChildren() - 1; i >= 0; --i) {
            if (const DisplayObject* found = findButton(*group->child(i))) return found;
        }
    }
    if (object.hasTapListener() || object.hasTouchListener()) return &object;
    return nullptr;
}

// Reads the kernel's peak resident size on Linux. The offset 6 is the length of the prefix, and
// atol skips the blanks and stops at the unit, so "VmHWM:   5120 kB" gives 5120. Where the file
// cannot be opened the loop never runs and the result is 0.
long peakMemoryKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

class Autoplay {
  public:
    // The variable is tested for null before it is compared, because a string_view must not be
    // built from a null pointer.
    Autoplay(engine::App& app, const RunWatch& watch, int runs, std::ostream& out, bool shopping)
        : app_(app),
          watch_(watch),
          runs_(runs),
          out_(out),
          shopping_(shopping),
          reportMemory_(std::getenv("TUMBLET_AUTOPLAY_MEMORY") != nullptr &&
                        std::string_view(std::getenv("TUMBLET_AUTOPLAY_MEMORY")) == "1") {}

    void frame() {
        if (done_) return;
        ++frame_;
        const RunProbe* scene = currentRun();
        // A finished run is told at once, before anything is closed over its results.
        if (phase_ == Phase::flying && scene && scene->model().isOver() &&
            scene->model().finalScore()) {
            reportScore(*scene);
            phase_ = Phase::results;
            step_ = 0;
        }
        if (closeTutorialCard() || closeOverlays()) return;
        switch (phase_) {
            case Phase::entering:
                enter(scene);
                break;
            case Phase::aiming:
                aim(scene);
                break;
            case Phase::flying:
                fly(scene);
                break;
            case Phase::givingUp:
                givingUp(scene);
                break;
            case Phase::results:
                results(scene);
                break;
            case Phase::shopping:
                shop();
                break;
        }
    }

  private:
    enum class Phase { entering, aiming, flying, givingUp, results, shopping };
    // A visit to the upgrade screen: open it, buy, go back to the menu.
    enum class Visit { opening, buying, leaving };

    // The run in play, once its scene is the current one.
    const RunProbe* currentRun() const {
        // Null outside the game scene, whatever the watch still holds; the phases take null to
        // mean that there is no run to act on.
        if (app_.scenes().currentName() != shell::scene::game) return nullptr;
        return watch_.current();
    }

    const DisplayObject* findInScene(std::string_view name) const {
        const engine::Scene* scene = app_.scenes().current();
        return scene ? findVisible(scene->view(), name) : nullptr;
    }

    // Sends both halves of the touch in one frame at the middle of the bounds: a box from x 100 to
    // 180 and y 40 to 60 is hit at 140, 50.
    void tap(const DisplayObject& object) {
        const engine::Bounds b = object.contentBounds();
        const float x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
        app_.injectTouch(0, TouchPhase::began, x, y);
        app_.injectTouch(0, TouchPhase::ended, x, y);
    }

    // A tutorial card is read a moment, then closed with OK; the run waits meanwhile.
    bool closeTutorialCard() {
        const DisplayObject* ok = findInScene("btnTutorialOK");
        if (!ok) {
            cardSeenAt_ = -1;
            return false;
        }
        if (cardSeenAt_ < 0) cardSeenAt_ = frame_;
        if (frame_ - cardSeenAt_ >= 10) {
            tap(*ok);
            cardSeenAt_ = -1;
        }
        return true;
    }

    // Alerts get their last button; an advertisement its close button.
    bool closeOverlays() {
        if (app_.alerts().isOpen()) {
            // Buttons are numbered from 1 here, so the count itself names the last one: 2 for an
            // alert with two buttons.
            app_.alerts().answer(static_cast<int>(app_.alerts().open().back().buttons.size()));
            return true;
        }
        const Group& overlay = app_.stage().overlay();
        if (overlay.numChildren() == 0) return false;
        // The name is tried first because findButton takes whatever tappable part lies on top,
        // which need not be the one that closes.
        const DisplayObject* close = findVisible(overlay, "X");
        if (!close) close = findButton(overlay);
        // An overlay with nothing to tap does not hold up the phases.
        if (!close) return false;
        // Taps at least 16 frames apart leave the overlay time to go. The frames between still
        // return true, so no phase acts behind it.
        if (frame_ - overlaySeenAt_ > 15) {
            overlaySeenAt_ = frame_;
            tap(*close);
        }
        return true;
    }

    // Serves both ways into a run, the menu and a restart. After a restart the old run may still
    // be current; being over or already launched, it fails this test and is not grabbed again.
    void enter(const RunProbe* scene) {
        if (scene && scene->rock() && !scene->model().isOver() &&
            !scene->model().state().isLaunched) {
            // Let the rock settle on the launcher before grabbing the stem.
            if (++waited_ < 10) return;
            startAiming();
            return;
        }
        // A call without a ready run starts the settling count afresh, so the ten have to come
        // without such a gap.
        waited_ = 0;
        if (app_.scenes().currentName() != shell::scene::menu) return;
        if (frame_ - tappedAt_ > 30) {
            if (const DisplayObject* start = findStartButton(app_.stage().root())) {
                tappedAt_ = frame_;
                tap(*start);
                menuFrames_ = 0;
                return;
            }
        }
        // A menu without a way into the game: give up rather than wait for ever.
        if (++menuFrames_ > kMenuLimitFrames) {
            engine::log(engine::LogLevel::error, "autoplay: the menu shows no start button");
            done_ = true;
            app_.requestExit();
        }
    }

    void startAiming() {
        engine::Random& random = app_.random();
        targetAngle_ = -random.range(3, 48);
        dragFrames_ = random.range(4, 15);
        releaseFrames_ = random.range(0, 20);
        boostDelay_ = random.range(5, 60);
        phase_ = Phase::aiming;
        step_ = 0;
        gripAt(0, TouchPhase::began);
    }

    // Puts the finger on a circle round the pivot: -30 degrees is about 156 to the right of it and
    // 90 up. The point is kept so that aim() can end the touch where it last was.
    void gripAt(double degrees, TouchPhase phase) {
        const double r = degrees * 3.14159265358979 / 180;
        lastX_ = static_cast<float>(kStemPivotX + kGrip * std::cos(r));
        lastY_ = static_cast<float>(kStemPivotY + kGrip * std::sin(r));
        app_.injectTouch(0, phase, lastX_, lastY_);
    }

    void aim(const RunProbe* scene) {
        if (!scene) return restart();
        ++step_;
        if (step_ <= dragFrames_) {
            // This is whole-number arithmetic with the product first: -40 over 15 frames gives -2,
            // then -5, and exactly -40 at step 15. Dividing the angle first would stop at -30.
            gripAt(targetAngle_ * step_ / dragFrames_, TouchPhase::moved);
        } else if (step_ > dragFrames_ + releaseFrames_) {
            // With 8 drag frames and 10 of holding still, the release comes at step 19; nothing is
            // sent in between.
            app_.injectTouch(0, TouchPhase::ended, lastX_, lastY_);
            phase_ = Phase::flying;
            step_ = 0;
        }
    }

    void fly(const RunProbe* scene) {
        if (!scene) return restart();
        ++step_;
        if (launchedAt_ < 0 && scene->model().state().isLaunched) launchedAt_ = frame_;
        if (!boosting_) {
            if (step_ >= boostDelay_ && !gaugeEmpty() && worthBoosting(*scene)) {
                app_.injectTouch(1, TouchPhase::began, 270, 400);
                boosting_ = true;
            }
        } else if (gaugeEmpty() || !scene->model().state().isBoosting) {
            // Empty, or stopped under a card or a dialog: the finger comes up, and goes down
            // again while there is energy left and the flight is still worth it.
            liftFinger();
        }
        if (step_ > kFlightLimitFrames) giveUp();
    }

    // The rock falling ahead, well above the ground: what makes a player hold the booster.
    bool worthBoosting(const RunProbe& scene) const {
        const engine::DisplayObject* rock = scene.rock();
        const engine::Vec2 v = scene.rockVelocity();
        return rock && !scene.model().isOver() && v.x > kBoostSpeedX && v.y > 0 &&
               rock->y() < kBoostAboveY;
    }

    // The booster gauge as the screen shows it.
    bool gaugeEmpty() const {
        const DisplayObject* gauge = findInScene("boosterGauge");
        return !gauge || gauge->width() <= 0;
    }

    void liftFinger() {
        if (!boosting_) return;
        app_.injectTouch(1, TouchPhase::ended, 270, 400);
        boosting_ = false;
    }

    // A flight too long to wait for: said so on its own line, then left through the pause
    // dialog like a player who has had enough.
    void giveUp() {
        ++played_;
        out_ << "run " << played_ << " gave up after " << frame_ - flightStart() << " frames"
             << std::endl;
        liftFinger();
        tapPauseIcon();
        phase_ = Phase::givingUp;
        step_ = 0;
    }

    void tapPauseIcon() {
        if (const DisplayObject* pauseIcon = findInScene("PAUSER")) tap(*pauseIcon);
    }

    long flightStart() const { return launchedAt_ < 0 ? frame_ : launchedAt_; }

    void reportScore(const RunProbe& scene) {
        ++played_;
        out_ << "run " << played_ << " score " << *scene.model().finalScore() << " powerups "
             << scene.model().state().powerUpsCollected << " frames " << frame_ - flightStart()
             << std::endl;
        if (reportMemory_) {
            std::cerr << "memory run " << played_ << " kb " << peakMemoryKb() << std::endl;
        }
    }

    // After a give-up: the pause icon again until the dialog offers its restart.
    void givingUp(const RunProbe* scene) {
        if (!scene) return restart();
        if (played_ >= runs_ && !shopping_) return finish();
        if (findInScene("btnRestart")) {
            phase_ = Phase::results;
            step_ = 0;
            return;
        }
        if (++step_ % kPauseRetryFrames == 0) tapPauseIcon();
    }

    void finish() {
        done_ = true;
        app_.requestExit();
    }

    void results(const RunProbe* scene) {
        liftFinger();
        if (played_ >= runs_ && !shopping_) return finish();
        if (!scene) return restart();
        if (++step_ < 15 || frame_ - tappedAt_ < 15) return;
        if (shopping_) {
            if (const DisplayObject* quit = findInScene("btnQuit")) {
                tappedAt_ = frame_;
                tap(*quit);
                phase_ = Phase::shopping;
                visit_ = Visit::opening;
                step_ = 0;
            }
            return;
        }
        if (const DisplayObject* restartButton = findInScene("btnRestart")) {
            tappedAt_ = frame_;
            tap(*restartButton);
            restart();
        }
    }

    // The menu on screen with no slide of its own or of a panel under way.
    bool menuAtRest() const {
        if (app_.scenes().currentName() != shell::scene::menu) return false;
        const engine::Scene* menu = app_.scenes().current();
        if (!menu) return false;
        // The default covers an object without the key; value() throws on JSON that is not an
        // object, so publish has to write one.
        nlohmann::json state;
        menu->publish(state);
        return !state.value("onTransition", false);
    }

    // Keeps the search inside one panel, so that a button of the same name elsewhere in the scene
    // is not tapped.
    const DisplayObject* findIn(std::string_view within, std::string_view name) const {
        const DisplayObject* scope = findInScene(within);
        return scope ? findVisible(*scope, name) : nullptr;
    }

    // The points in hand as the upgrade screen shows them; nothing while it shows none.
    std::optional<long> pointsShown() const {
        // A hidden panel, a missing label and an object of another type all end up as null here.
        const auto* label =
            dynamic_cast<const assets::BitmapText*>(findIn("sceneUpgrade", "lblPowerUpLeft"));
        if (!label) return std::nullopt;
        long points = 0;
        // Characters other than digits are skipped, so "1,250" reads as 1250 and a text without
        // digits as 0.
        for (char c : label->text()) {
            if (c >= '0' && c <= '9') points = points * 10 + (c - '0');
        }
        return points;
    }

    void shop() {
        ++step_;
        if (!menuAtRest()) return;
        switch (visit_) {
            case Visit::opening: {
                const DisplayObject* panel = findInScene("sceneUpgrade");
                if (panel && panel->x() == 0) {
                    visit_ = Visit::buying;
                    nextRow_ = 0;
                    lastPoints_ = -1;
                    step_ = 0;
                    return;
                }
                if (frame_ - tappedAt_ > 30) {
                    if (const DisplayObject* button = findIn("mainPage", "btnUpgrade")) {
                        tappedAt_ = frame_;
                        tap(*button);
                    }
                }
                if (step_ > kShopLimitFrames) return leaveShop("the menu opens no upgrade screen");
                return;
            }
            case Visit::buying: {
                if (frame_ - tappedAt_ < kBuyEveryFrames) return;
                const std::optional<long> points = pointsShown();
                if (!points) return leaveShop("the upgrade screen shows no points");
                if (*points != lastPoints_) {
                    lastPoints_ = *points;
                    step_ = 0;
                } else if (step_ > kShopLimitFrames) {
                    return leaveShop("a buy on the upgrade screen spends no point");
                }
                if (*points > 0) {
                    const upgrades::UpgradeInfo& row = upgrades::catalogue()[nextRow_];
                    nextRow_ = (nextRow_ + 1) % upgrades::catalogue().size();
                    if (const DisplayObject* buy = findIn("sceneUpgrade", row.buyButton)) {
                        tappedAt_ = frame_;
                        tap(*buy);
                    }
                    return;
                }
                if (const DisplayObject* back = findIn("sceneUpgrade", "btnBack")) {
                    tappedAt_ = frame_;
                    tap(*back);
                }
                visit_ = Visit::leaving;
                return;
            }
            case Visit::leaving:
                if (frame_ - tappedAt_ < kBuyEveryFrames) return;
                if (played_ >= runs_) return finish();
                tappedAt_ = -1000;
                menuFrames_ = 0;
                restart();
                return;
        }
    }

    // Gives up the visit but not the session: the leaving step still decides between another run
    // and the exit.
    void leaveShop(const char* why) {
        engine::log(engine::LogLevel::warning, "autoplay: ", why);
        if (const DisplayObject* back = findIn("sceneUpgrade", "btnBack")) tap(*back);
        tappedAt_ = frame_;
        visit_ = Visit::leaving;
    }

    void restart() {
        phase_ = Phase::entering;
        step_ = 0;
        waited_ = 0;
        launchedAt_ = -1;
    }

    engine::App& app_;
    const RunWatch& watch_;
    int runs_;
    std::ostream& out_;
    bool shopping_;
    bool reportMemory_;
    bool done_ = false;
    Phase phase_ = Phase::entering;
    long frame_ = 0, tappedAt_ = -1000, overlaySeenAt_ = -1000, cardSeenAt_ = -1;
    // The frame in which this run's launch was seen; -1 before it.
    long launchedAt_ = -1;
    // Runs finished or given up.
    int played_ = 0, step_ = 0, waited_ = 0, menuFrames_ = 0;
    bool boosting_ = false;
    Visit visit_ = Visit::opening;
    size_t nextRow_ = 0;
    long lastPoints_ = -1;
    int targetAngle_ = 0, dragFrames_ = 1, releaseFrames_ = 0, boostDelay_ = 1;
    float lastX_ = 0, lastY_ = 0;
};

}  // namespace

void startAutoplay(engine::App& app, const RunWatch& watch, int runs, std::ostream& out,
                   bool shopping) {
    // No hook is added for zero or fewer runs, so the app is never asked to end either.
    if (runs <= 0) return;
    auto autoplay = std::make_shared<Autoplay>(app, watch, runs, out, shopping);
    app.addInputHook([autoplay] { autoplay->frame(); }).release();  // for the process's life
}

}  // namespace game
