// What the player sees of a run besides the world: the score panel with the run's score and the
// best, the booster group (gauge, screen toucher, pause icon), and the icons that announce the
// next objects ahead.
#pragma once

#include <functional>
#include <limits>
#include <string>

#include "engine/display.h"
#include "engine/input.h"
#include "engine/timers.h"

namespace engine {
class App;
}  // namespace engine
namespace assets {
class BitmapText;
}

namespace game {

class RunArt;
class RunModel;

class Hud {
  public:
    struct Hooks {
        std::function<bool(const engine::TouchEvent&)> onScreenTouch;
        std::function<void(const engine::TouchEvent&)> onPauseIcon;
    };
    Hud(engine::App& app, RunArt& art, engine::Group& screen, RunModel& run, Hooks hooks);
    ~Hud();
    Hud(const Hud&) = delete;
    Hud& operator=(const Hud&) = delete;

    // The group the pause dialog goes into, behind the booster group.
    engine::Group& dialogLayer() { return *hudGroup_; }

    // Both scores "0"; 50 ms later the best shows the stored best.
    void showZeroScores();
    // The run's score as the model has it; true when its shown text changed.
    bool showScore();
    const std::string& scoreText() const { return scoreText_; }

    void showEnergy(double percent);
    float gaugeWidth() const;
    void setPauseIconPressed(bool pressed);

    // Each frame after the launch: the icons of the entries placed last.
    void showIndicators(const engine::DisplayObject& rock, const engine::DisplayObject& mushroom,
                        const engine::DisplayObject& leafPoint,
                        const engine::DisplayObject& powerUp);

  private:
    void buildIndicators();
    void buildScorePanel();
    void buildBoosterGroup();
    void layoutScores();
    void layout();

    engine::App& app_;
    RunArt& art_;
    engine::Group& screen_;
    RunModel& run_;
    Hooks hooks_;

    engine::Group* indicatorGroup_ = nullptr;
    engine::Sprite* mushroomIcon_ = nullptr;
    engine::Sprite* leafPointIcon_ = nullptr;
    engine::Sprite* powerUpIcon_ = nullptr;
    engine::Group* scorePanel_ = nullptr;
    assets::BitmapText* currentScoreText_ = nullptr;
    assets::BitmapText* bestScoreText_ = nullptr;
    float scoreScale_ = 1;  // makes a score 42 tall
    engine::Group* hudGroup_ = nullptr;
    engine::Group* boosterGroup_ = nullptr;
    engine::Sprite* boosterGaugeFrame_ = nullptr;
    engine::Image* boosterGauge_ = nullptr;
    float realWidth_ = 132;
    engine::Rect* screenToucher_ = nullptr;
    engine::Image* pauseIcon_ = nullptr;
    engine::TimerHandle bestScoreTimer_;
    engine::Subscription relayout_;
    float indicatorHalfWidth_ = 0, boosterHalfWidth_ = 0;
    // The rounded score the texts show, so that its text is built only when it changes.
    double shownScore_ = std::numeric_limits<double>::quiet_NaN();
    std::string scoreText_;
};

}  // namespace game
