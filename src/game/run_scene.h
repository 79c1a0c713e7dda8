// The game scene: one run, from its set-up to its results. One instance per run; everything it
// builds is made in create and show, handed out from fixed pools during the flight, and
// released in destroy.
//
// The scene's work is split by job over a few files: setup.cpp (the four set-up steps and the
// pools), aiming.cpp (power bar, aiming drag, launch, booster touches), course.cpp (placement,
// ground chain, overlap nudge), flight.cpp (per-frame handler, collisions, booster), hud.cpp
// (camera, score, HUD, indicators) and results.cpp (pause, end of run, destruction).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/app.h"
#include "engine/camera.h"
#include "engine/display.h"
#include "engine/scenes.h"
#include "game/run_rules.h"
#include "shell/records.h"
#include "upgrades/upgrade_rules.h"

namespace shell {
struct Context;
struct MusicHandle;
}  // namespace shell
namespace online {
struct Services;
}
namespace assets {
class Assets;
class BitmapText;
}  // namespace assets

namespace game {

// The run's flags, counters and course positions. Indices count from 1, as the pools do.
struct RunState {
    bool isLaunched = false;
    bool isRunOver = false;
    bool isOnGround = false;
    bool isBoosting = false;
    bool cameraFollowing = false;
    double launchAngle = 0;
    double distanceOrigin = 0;
    double groundLevelAtLaunch = 0;
    double runDistance = 0;
    double runHeight = 0;
    double leafPointBonus = 0;
    int powerUpsCollected = 0;
    double lastMudAt = 0, lastMushroomAt = 0, lastPowerUpAt = 0, lastLeafPointAt = 0,
           lastCloudAt = 0;
    int mudIndex = 1, mushroomIndex = 1, powerUpIndex = 1, leafPointIndex = 1;
    int cloudGroupIndex = 1;
    int groundPairIndex = 1;
    double groundFrontEdge = 0;
    bool indicatorMovingRight = true;
};

// The best results, as record "a" holds them.
struct HighScore {
    double highScoreX = 0;
    double highScoreY = 0;
};

enum class Effect {
    onGameStart,
    onGround,
    onMud,
    onMushroom,
    onPowerUp,
    onLeafPoint,
    btnOnGame01,
    btnOnGame00,
};
inline constexpr int kEffectCount = 8;

inline constexpr int kMudCount = 6, kMushroomCount = 10, kCloudCount = 12, kPowerUpCount = 10,
                     kLeafPointCount = 6;

// A pair of ground images: the front strip follows the body's piece.
struct GroundPiece {
    engine::Image* ground0 = nullptr;
    engine::Image* ground1 = nullptr;
};

// The scale that makes a text that tall; 1 for a text without height (a font that lacks the
// glyphs), whose factor would be infinite.
float scaleForHeight(const assets::BitmapText* text, float height);
// Texts whose font was missing are left out.
void setTextOf(assets::BitmapText* text, std::string_view value);

// An object's size as drawn in its parent, whichever way it is flipped.
inline float displayedWidth(const engine::DisplayObject& object) {
    return object.width() * std::abs(object.xScale());
}
inline float displayedHeight(const engine::DisplayObject& object) {
    return object.height() * std::abs(object.yScale());
}

class GameScene final : public engine::Scene {
  public:
    GameScene(shell::Context& context, online::Services& services, assets::Assets& assets);
    ~GameScene() override;

    void create(const engine::SceneEvent& event) override;
    void show(const engine::SceneEvent& event) override;
    void hide(const engine::SceneEvent&) override {}
    void destroy(const engine::SceneEvent& event) override;
    void publish(nlohmann::json& out) const override;

    // Read by tests and the benchmark.
    const RunState& state() const { return run_; }
    const RunConstants& constants() const { return constants_; }
    engine::Sprite* rock() const { return rock_; }
    // The final score of a finished run, as endRun worked it out.
    std::optional<int64_t> finalScore() const { return finalScore_; }

  private:
    // setup.cpp
    void makeInstance();
    void makeStartGround();
    void makeGroundSegments();
    void placeSegment(GroundPiece& piece);
    void makePools();
    void makeIndicatorGroup();
    void showWill();
    void showDid();
    void makeRock();
    void makeLauncher();
    // A body whose contacts go to one of the scene's collision handlers.
    engine::Body* addBodyWith(engine::DisplayObject& object, engine::BodyType type,
                              const engine::ShapeDef& shape,
                              void (GameScene::*onCollision)(const engine::Collision&));
    engine::Body* addGroundBody(engine::Image& ground0);
    engine::Image* image(engine::Group& parent, const char* frame);
    engine::Image* imageRect(engine::Group& parent, const char* frame, float w, float h);
    engine::Sprite* animation(engine::Group& parent, const char* sheet);
    std::shared_ptr<engine::ImageSheet> blankSheet();

    // aiming.cpp
    void buildPowerBar();
    void swingPowerIndicator();
    bool onLauncherTouch(const engine::TouchEvent& event);
    bool stemHoldsTouch(int touchId) const;
    void releaseStem();
    void launch();
    bool screenTouch(const engine::TouchEvent& event);
    void resetRockSequence();

    // course.cpp
    void spawnTick();
    bool spawnGuard(double lastAt, double spacing) const;
    void placeMud();
    void placeMushroom();
    void placeLeafPoint();
    void placeClouds();
    void placePowerUp();
    void scheduleGroundAdvance();
    void advanceGround();
    void scheduleNudge(engine::DisplayObject* obstacle, engine::DisplayObject* other);
    void nudgeApart(engine::DisplayObject& obstacle, const engine::DisplayObject& other);
    int rnd(double m, double n);

    // flight.cpp
    void enterFrame();
    void installEnterFrame();
    void removeEnterFrame();
    void applyGroundDrag();
    void applyForce(Force force);
    void onGroundCollision(const engine::Collision& c);
    void onMudCollision(const engine::Collision& c);
    void onMushroomCollision(const engine::Collision& c);
    void onPowerUpCollision(const engine::Collision& c);
    void onLeafPointCollision(const engine::Collision& c);
    void doBooster();
    void playRockSequence(const char* name);
    void playEffect(Effect effect);
    void loadEffects();
    void onEffectComplete(const engine::AudioCompletion& done);

    // hud.cpp
    void buildScorePanel();
    void buildBoosterGroup();
    void updateCamera();
    void updateScore();
    void updateIndicators();
    void showBestScore();
    void showZeroScores();

    // results.cpp
    void buildPauseDialog();
    bool onButtonPauseClicked(const engine::TouchEvent& event);
    bool onButtonDialogPauseClicked(const engine::TapEvent& event);
    bool onDialogButtonTouch(const engine::TouchEvent& event);
    void endRun();
    bool pauseDialogVisible() const;
    void storeRecords();

    shell::Context& context_;
    engine::App& app_;
    online::Services& services_;
    assets::Assets& assets_;

    RunState run_;
    RunConstants constants_;
    upgrades::UpgradeLevels upgradePoints_;
    HighScore highScoreRecord_;
    // The records as read, written back with the run's changes so that other fields stay.
    shell::Record upgradeRecord_;
    shell::Record highScoreStored_;

    // The world, in the camera view's layers.
    engine::CameraView* cameraView_ = nullptr;
    engine::Sprite* rock_ = nullptr;
    engine::Body* rockBody_ = nullptr;
    engine::Image* launcherRoot_ = nullptr;
    engine::Image* launcherStem_ = nullptr;
    GroundPiece startGround_;
    std::array<GroundPiece, kGroundSegments> groundSegments_{};
    std::array<engine::Image*, kMudCount> mudPool_{};
    std::array<engine::Sprite*, kMushroomCount> mushroomPool_{};
    std::array<engine::Image*, kCloudCount> cloudPool_{};
    std::array<engine::Sprite*, kPowerUpCount> powerUpPool_{};
    std::array<engine::Sprite*, kLeafPointCount> leafPointPool_{};

    // Fixed on the screen.
    engine::Image* background_ = nullptr;
    engine::Group* indicatorGroup_ = nullptr;
    engine::Sprite* mushroomIcon_ = nullptr;
    engine::Sprite* leafPointIcon_ = nullptr;
    engine::Sprite* powerUpIcon_ = nullptr;
    engine::Group* scorePanel_ = nullptr;
    assets::BitmapText* currentScoreText_ = nullptr;
    assets::BitmapText* bestScoreText_ = nullptr;
    engine::Group* hudGroup_ = nullptr;
    engine::Group* pauseDialog_ = nullptr;
    engine::Image* btnResume_ = nullptr;
    engine::Image* btnShare_ = nullptr;
    assets::BitmapText* dialogScoreText_ = nullptr;
    // The rounded score the texts show, so that its text is built only when it changes. The
    // panel's score and the dialog's show the same text, kept here too.
    double shownCurrent_ = std::numeric_limits<double>::quiet_NaN();
    std::string scoreText_;
    engine::Group* boosterGroup_ = nullptr;
    engine::Sprite* boosterGaugeFrame_ = nullptr;
    engine::Image* boosterGauge_ = nullptr;
    float realWidth_ = 132;
    // The energy left, in percent; the gauge's width shows it. Kept apart from the width so that
    // float widths do not add a step to a full gauge.
    double gaugeEnergy_ = 100;
    engine::Rect* screenToucher_ = nullptr;
    engine::Image* pauser_ = nullptr;
    engine::Group* powerBarGroup_ = nullptr;
    engine::Image* powerBar_ = nullptr;
    engine::Image* powerIndicator_ = nullptr;
    Swing swing_;

    // Aiming drag on the stem.
    bool stemHasFocus_ = false;
    int stemTouchId_ = 0;
    bool launcherTouchAttached_ = false;
    float previousX_ = 0, previousY_ = 0;
    // Set by the launch until the per-frame handler has run once after it.
    bool launchFrame_ = false;

    // Per-frame handler and timers. The timers stop themselves once the run is over; destroy
    // also cancels them, since the scene does not outlive its destruction.
    engine::Subscription enterFrame_;
    engine::TimerHandle swingTimer_, spawnTimer_, boosterTimer_, bestScoreTimer_;
    engine::TimerHandle groundAdvanceTimer_;

    // Nudges wait a millisecond in a fixed list, so that a contact allocates nothing.
    struct PendingNudge {
        engine::DisplayObject* obstacle = nullptr;
        engine::DisplayObject* other = nullptr;
    };
    // The parked pools overlap at the start, which asks for a couple of hundred nudges at once.
    static constexpr int kNudgeSlots = 1024;
    std::array<PendingNudge, kNudgeSlots> nudges_{};
    int pendingNudges_ = 0;
    engine::TimerHandle nudgeTimer_;

    std::array<engine::SoundHandle, kEffectCount> gameSounds_{};
    std::shared_ptr<shell::MusicHandle> gameMusic_;
    std::optional<int64_t> finalScore_;
    std::shared_ptr<engine::ImageSheet> blank_;
    bool destroyed_ = false;
};

}  // namespace game
