// What a panel that slides over the main menu asks of the menu, its root: the busy flag and the
// slide callbacks, bringing the menu's buttons back, the button sounds and the music's volume.
#pragma once

namespace engine {
class Group;
}

namespace shell {

class PanelRoot {
  public:
    virtual ~PanelRoot() = default;

    // True while a slide of the main page or of a panel is running.
    virtual bool onTransition() const = 0;
    // Every slide is started and ended with these two.
    virtual void onStartTransition() = 0;
    virtual void onCompleteTransition() = 0;
    // Brings the menu's buttons back and hides its dimmer.
    virtual void buttonMainPageShow() = 0;
    virtual void playBackButtonSound() = 0;
    virtual void playUpgradeSound() = 0;
    virtual void playDowngradeSound() = 0;
    // The menu music follows the sound setting at once.
    virtual void reloadVolume() = 0;
    // Where panels put their groups: above the menu's buttons and its dimmer.
    virtual engine::Group& panelLayer() = 0;
};

}  // namespace shell
