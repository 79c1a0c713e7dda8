/*
 * Builds and runs the settings panel on the root's panel layer, driving one slide for both ways in
 * and out. A root has to be set before the panel can show; the first showing then builds the
 * controls, and later ones reuse them. Taps go straight to the stored preferences, the tutorial
 * progress or the cloud controller, and the sound switch is redrawn from the preferences, not from
 * the tap. Tearing the panel down also forgets the root, so it needs a new one before it can open
 * again.
 */
#include "screens/settings_screen.h"

#include <algorithm>
#include <string>

#include "assets/assets.h"
#include "engine/app.h"
#include "online/cloud_controller.h"
#include "online/facebook_controller.h"
#include "screens/toast.h"
#include "shell/panel_root.h"
#include "shell/storage.h"
#include "shell/tutorial_progress.h"

namespace screens {

namespace {

constexpr const char* kSheet = "sceneSettingsImage";

// The panel's layout in content units, centred on the screen.
constexpr float kBackAboveBottom = 50;  // the back button's centre above the panel's foot
constexpr float kLabelRightOfCentre = 30;
constexpr float kLabelAboveMiddle = 120;
constexpr float kSwitchBelowLabel = 20;
// kRestoreY is counted from the top of the content, unlike the offsets above, which start from the
// middle of the screen.
constexpr float kRestoreY = 500, kDataGap = 24;

// The type is tested before the text is read, so a missing key, a null or a number counts as not
// filled.
bool filledText(const nlohmann::json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

}  // namespace

SettingsScreen::SettingsScreen(engine::App& app, assets::Assets& assets, shell::Preferences& pref,
                               shell::TutorialProgress& tutorial, online::CloudController& cloud,
                               const online::FacebookController& facebook)
    : app_(app),
      assets_(assets),
      pref_(pref),
      tutorial_(tutorial),
      cloud_(cloud),
      facebook_(facebook) {}

SettingsScreen::~SettingsScreen() = default;

// The slide is made for one root, so a new root gets a new slide. root_ and slide_ are set
// together here and cleared together in destroy(), which is why the other methods test root_ alone
// before they use the slide.
void SettingsScreen::setRoot(shell::PanelRoot& root) {
    root_ = &root;
    slide_.reset();
    slide_.emplace(app_, root);
}

void SettingsScreen::show() {
    if (!root_) return;
    if (!isLoad_) {
        build();
        groupView_->setY(0);
        // A fresh panel is parked outside the screen first, so that its first slide has somewhere
        // to come from.
        slide_->put(*groupView_, shell::Slide::Place::offRight);
        isLoad_ = true;
    }
    // The layer is shared with the root's own page, so the panel is raised at each showing, not
    // just when it is built.
    groupView_->toFront();
    slide_->to(*groupView_, shell::Slide::Place::onScreen, kSlideInMs, engine::Easing::outElastic);
}

void SettingsScreen::build() {
    engine::Stage& stage = app_.stage();
    const float cx = stage.contentWidth() / 2, cy = stage.contentHeight() / 2;
    groupView_ = root_->panelLayer().newGroup();
    groupView_->setName("sceneSettings");

    background_ = assets_.image(*groupView_, kSheet, "background_settings");
    const float panelHeight = background_ ? background_->height() : 697;
    if (background_) {
        background_->setName("background");
        background_->setPosition(cx, cy);
    }

    btnBack_ = assets_.image(*groupView_, kSheet, "button_back");
    if (btnBack_) {
        btnBack_->setName("btnBack");
        btnBack_->setPosition(cx, cy + panelHeight / 2 - kBackAboveBottom);
        shell::makeButton(app_, *btnBack_, [this] { onBack(); });
    }

    // labelBottom starts at the label's centre line, so the column below still has a value to
    // start from when the label's picture is missing.
    float labelY = cy - kLabelAboveMiddle, labelBottom = labelY;
    if (engine::Image* label = assets_.image(*groupView_, kSheet, "sound_menu")) {
        label->setName("soundLabel");
        // Images are placed by their centre; taking off half the width pins the label's right edge
        // 30 units right of the middle, whatever its width.
        label->setPosition(cx + kLabelRightOfCentre - label->width() / 2, labelY);
        labelBottom = labelY + label->height() / 2;
    }
    btnSoundOn_ = assets_.image(*groupView_, kSheet, "icon_on");
    btnSoundOff_ = assets_.image(*groupView_, kSheet, "icon_off");
    // Both faces get the same spot, as one replaces the other.
    for (engine::Image* icon : {btnSoundOn_, btnSoundOff_}) {
        if (!icon) continue;
        icon->setPosition(cx + 2 * icon->width(), labelY + kSwitchBelowLabel);
    }
    // The face tells the present state, so tapping "on" turns the sound off, and the other way
    // round.
    if (btnSoundOn_) {
        btnSoundOn_->setName("btnSoundOn");
        shell::makeButton(app_, *btnSoundOn_, [this] { onSoundSwitch(false); });
    }
    if (btnSoundOff_) {
        btnSoundOff_->setName("btnSoundOff");
        shell::makeButton(app_, *btnSoundOff_, [this] { onSoundSwitch(true); });
    }
    showSwitch();

    // Without a cloud back end there is nowhere to back up to, so the data buttons stay hidden.
    // "replay tutorial" comes under them, or in their place.
    const bool cloud = cloud_.enabled();
    // y is the top edge of the next button. A label ending at 450 leaves it at 500, since 474 is
    // less; one ending at 490 pushes it to 514.
    float y = std::max(kRestoreY, labelBottom + kDataGap);
    auto stack = [&](const char* frame, const char* name, bool shown,
                     void (SettingsScreen::*tap)()) {
        engine::Image* button = assets_.image(*groupView_, kSheet, frame);
        if (!button) return button;
        button->setName(name);
        button->setPosition(cx, y + button->height() / 2);
        button->setVisible(shown);
        // tap is copied into the handler, which outlives this call of the helper.
        shell::makeButton(app_, *button, [this, tap] { (this->*tap)(); });
        // Only a shown button takes up room. From 500, a shown button 60 high has its centre at
        // 530 and moves the next top edge to 584; a hidden one leaves it at 500.
        if (shown) y += button->height() + kDataGap;
        return button;
    };
    restore_ = stack("restore_data", "restore", cloud, &SettingsScreen::onRestore);
    upload_ = stack("upload_data", "upload", cloud, &SettingsScreen::onUpload);
    replay_ =
        stack("replay_tutorial", "btnReplayTutorial", true, &SettingsScreen::onReplayTutorial);
    // The sound switch is one of its two faces at a time: the ring passes over the hidden one.
    ring_ = std::make_unique<engine::FocusRing>(app_, [this] { onBack(); });
    for (engine::Image* control :
         {btnSoundOn_, btnSoundOff_, restore_, upload_, replay_, btnBack_}) {
        if (control) ring_->add(*control);
    }
}

void SettingsScreen::showSwitch() {
    const bool sound = pref_.sound();
    if (btnSoundOn_) btnSoundOn_->setVisible(sound);
    if (btnSoundOff_) btnSoundOff_->setVisible(!sound);
}

// The new value must be in the preferences before the last two calls: showSwitch() reads it back
// from there, and reloadVolume() is handed no value.
void SettingsScreen::onSoundSwitch(bool sound) {
    pref_.settings["sound"] = sound;
    pref_.savePref();
    showSwitch();
    if (root_) root_->reloadVolume();
}

// Looks only at the record held by the Facebook controller and asks nothing of the network. An id
// without an email is not enough.
bool SettingsScreen::loggedIn() const {
    return filledText(facebook_.facebookSettings, "id") &&
           filledText(facebook_.facebookSettings, "email");
}

void SettingsScreen::onUpload() {
    if (loggedIn())
        cloud_.saveDataToServer({.text = "Uploading Data"});
    else
        Toast::show(app_, assets_, "You need to login with Facebook Account to Upload Data.",
                    kToastMs);
    if (root_) root_->reloadVolume();
}

void SettingsScreen::onRestore() {
    if (loggedIn())
        cloud_.restoreDataFromServer({.text = "Restoring Data"});
    else
        Toast::show(app_, assets_, "You need to login with Facebook Account to Restore Data.",
                    kToastMs);
    if (root_) root_->reloadVolume();
}

void SettingsScreen::onReplayTutorial() {
    tutorial_.replay();
    Toast::show(app_, assets_, "The tutorial will show again in your next run.", kToastMs);
}

// Serves both the back button and Escape. While a slide is under way the call is dropped, so a
// second press can't bring the main page back twice. The panel is only moved out, not taken apart,
// and stays ready for the next show().
void SettingsScreen::onBack() {
    if (!root_ || root_->onTransition()) return;
    root_->buttonMainPageShow();
    root_->playBackButtonSound();
    slide_->to(*groupView_, shell::Slide::Place::offRight, kSlideOutMs, engine::Easing::outExpo);
}

// The ring and the running slide go first, as both work on objects that leave with the group. The
// control pointers are cleared along with it because the controls are the group's children.
// Calling this on a panel that was never built, or twice, does no harm to the state.
void SettingsScreen::destroy() {
    ring_.reset();
    if (slide_) slide_->cancel();
    if (groupView_) groupView_->removeSelf();
    groupView_ = nullptr;
    background_ = btnBack_ = btnSoundOn_ = btnSoundOff_ = restore_ = upload_ = replay_ = nullptr;
    isLoad_ = false;
    root_ = nullptr;
    slide_.reset();
}

}  // namespace screens
