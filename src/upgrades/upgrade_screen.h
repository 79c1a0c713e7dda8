// The upgrade screen, a panel that slides in over the main menu: the six upgrades as rows (icon,
// sell button, level, buy button) under the points in hand beside an animated power-up. It is
// built once for each menu, the first time it opens, and stays built off screen between openings.
// Every number it shows is read from the record "u" each time it opens.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/focus_ring.h"
#include "engine/timers.h"
#include "shell/controls.h"
#include "upgrades/upgrade_description.h"
#include "upgrades/upgrade_rules.h"

namespace engine {
class App;
class Group;
class Image;
class Sprite;
}  // namespace engine
namespace assets {
class Assets;
class BitmapText;
}  // namespace assets
namespace shell {
class PanelRoot;
class ProgressRecords;
class TutorialProgress;
}  // namespace shell

namespace upgrades {

class UpgradeScreen {
  public:
    static constexpr double kSlideInMs = 1500, kSlideOutMs = 500;
    static constexpr float kLevelHeight = 40, kPointsHeight = 61;
    static constexpr float kBarWidth = 120, kBarAlpha = 0.5f, kPowerUpScale = 0.6f;
    // The room a level has between its − and + buttons, and the points left of the power-up.
    static constexpr float kLevelRoom = 104, kPointsRoom = 210;
    // The tutorial's hint on the power row stays this long, fades included.
    static constexpr double kHintMs = 4000, kHintFadeMs = 250;

    UpgradeScreen(engine::App& app, assets::Assets& assets, shell::ProgressRecords& records,
                  shell::TutorialProgress& tutorial);
    ~UpgradeScreen();
    UpgradeScreen(const UpgradeScreen&) = delete;
    UpgradeScreen& operator=(const UpgradeScreen&) = delete;

    void setRoot(shell::PanelRoot& root);
    // Reads the record, builds the panel if it is not built yet, and slides it in.
    void show();
    // Removes the panel and forgets everything; the next show() builds it anew.
    void destroy();
    // The tutorial's hint for this screen decodes on the worker, when the next opening shows it.
    void prefetchHint();
    // Opens the description of the upgrade with this display name ("Bounce").
    void showDescription(std::string_view name);

    bool isLoad() const { return isLoad_; }
    const UpgradeLevels& upgradePoints() const { return upgradePoints_; }
    engine::Group* groupView() const { return groupView_; }

  private:
    struct Row {
        engine::Image* icon = nullptr;
        engine::Image* minus = nullptr;
        engine::Image* plus = nullptr;
        engine::Image* bar = nullptr;
        assets::BitmapText* level = nullptr;
    };
    void readRecord();
    void build();
    void buildRow(Row& row, const UpgradeInfo& info, float top);
    void showNumbers();
    void onTrade(Upgrade upgrade, Trade trade);
    // A buy with no points in hand: the points shake.
    void shakePoints();
    // The tutorial's "the power of", once, the first time there are points to spend.
    void showPowerHint();
    void removePowerHint();
    void onBack();
    // Taps that reach the panel while its description lies over it are not for the panel.
    bool covered() const { return description_.isOpen(); }

    engine::App& app_;
    assets::Assets& assets_;
    shell::ProgressRecords& records_;
    shell::TutorialProgress& tutorial_;
    shell::PanelRoot* root_ = nullptr;
    UpgradeLevels upgradePoints_;
    bool isLoad_ = false;
    engine::Group* groupView_ = nullptr;
    engine::Image* background_ = nullptr;
    engine::Image* btnBack_ = nullptr;
    std::array<Row, 6> rows_{};
    engine::Sprite* powerUp_ = nullptr;
    assets::BitmapText* lblPowerUpLeft_ = nullptr;
    float pointsX_ = 0;  // where the points rest, as the shake leaves them
    int shake_ = 0;      // the shake's transition, while it runs
    engine::Group* hint_ = nullptr;
    engine::TimerHandle hintTimer_;
    std::optional<shell::Slide> slide_;
    UpgradeDescription description_;
    // Escape closes the description when it is open (its own key), else the panel.
    std::unique_ptr<engine::FocusRing> ring_;
};

}  // namespace upgrades
