// The settings screen, a panel that slides in over the main menu: the sound switch, stored at
// once, the two data buttons that back the player's records up to the cloud and bring them back,
// and "replay tutorial". The data buttons show only while a cloud back end is configured. Built
// once for each menu, the first time it opens.
#pragma once

#include <memory>
#include <optional>

#include "engine/focus_ring.h"
#include "shell/controls.h"

namespace engine {
class App;
class Group;
class Image;
}  // namespace engine
namespace assets {
class Assets;
}
namespace shell {
class PanelRoot;
class Preferences;
class TutorialProgress;
}  // namespace shell
namespace online {
class CloudController;
class FacebookController;
}  // namespace online

namespace screens {

class SettingsScreen {
  public:
    static constexpr double kSlideInMs = 1500, kSlideOutMs = 500;
    static constexpr double kToastMs = 2000;

    SettingsScreen(engine::App& app, assets::Assets& assets, shell::Preferences& pref,
                   shell::TutorialProgress& tutorial, online::CloudController& cloud,
                   const online::FacebookController& facebook);
    ~SettingsScreen();
    SettingsScreen(const SettingsScreen&) = delete;
    SettingsScreen& operator=(const SettingsScreen&) = delete;

    void setRoot(shell::PanelRoot& root);
    void show();
    void destroy();

    bool isLoad() const { return isLoad_; }
    engine::Group* groupView() const { return groupView_; }

  private:
    void build();
    void showSwitch();
    void onSoundSwitch(bool sound);
    void onUpload();
    void onRestore();
    void onReplayTutorial();
    void onBack();
    // Whether the stored Facebook record names a player: an id and an email, neither empty.
    bool loggedIn() const;

    engine::App& app_;
    assets::Assets& assets_;
    shell::Preferences& pref_;
    shell::TutorialProgress& tutorial_;
    online::CloudController& cloud_;
    const online::FacebookController& facebook_;
    shell::PanelRoot* root_ = nullptr;
    bool isLoad_ = false;
    engine::Group* groupView_ = nullptr;
    engine::Image* background_ = nullptr;
    engine::Image* btnBack_ = nullptr;
    std::unique_ptr<engine::FocusRing> ring_;  // Escape closes the panel
    engine::Image* btnSoundOn_ = nullptr;
    engine::Image* btnSoundOff_ = nullptr;
    engine::Image* restore_ = nullptr;
    engine::Image* upload_ = nullptr;
    engine::Image* replay_ = nullptr;
    std::optional<shell::Slide> slide_;
};

}  // namespace screens
