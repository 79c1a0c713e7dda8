// "sceneMenu", the main menu: the title, the eight buttons, the menu music and the button sounds,
// the Facebook login state, and the two panels that slide in over it (upgrades and settings), for
// which it is the root. Built on its first showing; each return from a run builds a fresh one.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>

#include "engine/audio.h"
#include "engine/focus_ring.h"
#include "engine/scenes.h"
#include "online/facebook_controller.h"
#include "screens/settings_screen.h"
#include "shell/controls.h"
#include "shell/panel_root.h"
#include "upgrades/upgrade_screen.h"

namespace engine {
class Image;
}
namespace assets {
class Assets;
}
namespace online {
struct Services;
}
namespace shell {
struct Context;
struct MusicHandle;
}  // namespace shell

namespace screens {

class MenuScene : public engine::Scene, public shell::PanelRoot {
  public:
    static constexpr int kMusicChannel = 32;
    static constexpr double kHideMs = 500, kShowMs = 1500;
    static constexpr double kToastMs = 3000;

    MenuScene(shell::Context& context, online::Services& services, assets::Assets& assets);
    ~MenuScene() override;

    void create(const engine::SceneEvent& event) override;
    void show(const engine::SceneEvent& event) override;
    void destroy(const engine::SceneEvent& event) override;
    void publish(nlohmann::json& out) const override;

    // The panels' root.
    bool onTransition() const override { return runningSlides_ > 0; }
    void onStartTransition() override;
    void onCompleteTransition() override;
    void buttonMainPageShow() override;
    void playBackButtonSound() override;
    void playUpgradeSound() override;
    void playDowngradeSound() override;
    void reloadVolume() override;
    engine::Group& panelLayer() override { return view(); }

    // Slides the main page out to the left and shows the dimmer.
    void buttonMainPageHide();
    // What the Facebook module tells of logins, logouts and Graph answers.
    void facebookListener(const nlohmann::json& event);

  private:
    enum class Button {
        startGame,
        upgrade,
        highScore,
        rate,
        settings,
        facebookConnect,
        facebookLogout,
        invite
    };
    struct ButtonSounds {
        engine::SoundHandle tap, woodTap, back, upgrade, downgrade;
    };

    void build();
    void buildButtons();
    engine::Group* bigButton(const char* name, const char* label, float x, float y, float labelX,
                             float labelY);
    engine::Image* imageButton(const char* name, const char* frame, float x, float y);
    void facebookCheck();
    void onTap(Button button);
    void askLogout();
    void openStorePage();
    void play(const engine::SoundHandle& sound);
    void toast(const char* text);
    void showFacebookButtons(bool connect, bool logout);
    // Whether the store page and the Facebook application are set up.
    bool storePageSet() const;
    bool facebookSet() const;
    online::FacebookListener listener();
    void layout();

    shell::Context& context_;
    online::Services& services_;
    assets::Assets& assets_;
    ButtonSounds buttonSounds_;
    std::shared_ptr<shell::MusicHandle> menuMusic_;
    int menuShowCount_ = 0;
    int runningSlides_ = 0;  // slides of the main page and the panels under way
    bool destroyed_ = false;

    engine::Image* background_ = nullptr;
    engine::Group* mainPage_ = nullptr;
    engine::Image* dimmer_ = nullptr;
    engine::DisplayObject* buttons_[8] = {};
    shell::Slide mainPageSlide_;
    engine::Subscription relayout_;
    int logoutAlert_ = 0;
    // Handed to the Facebook module, which may keep it after this menu is gone: its events then
    // find no menu and are dropped.
    std::shared_ptr<MenuScene*> alive_;

    upgrades::UpgradeScreen sceneUpgrade_;
    SettingsScreen sceneSettings_;
    // The keys' way round the main page; Escape goes on to the exit alert.
    std::unique_ptr<engine::FocusRing> ring_;
};

}  // namespace screens
