#include "screens/menu_scene.h"

#include <ctime>
#include <string>
#include <utility>

#include "assets/assets.h"
#include "engine/app.h"
#include "engine/display.h"
#include "engine/input.h"
#include "engine/json.h"
#include "online/services.h"
#include "screens/toast.h"
#include "shell/context.h"
#include "shell/music.h"
#include "shell/records.h"
#include "shell/scene_names.h"
#include "shell/utils.h"

namespace screens {

namespace {

constexpr const char* kSheet = "menuImage";
constexpr float kDimmerAlpha = 0.6f;

// The layout, in content units.
constexpr float kTitleTop = 40;
constexpr float kStartX = 270, kStartY = 430;  // a little above the middle of the screen
constexpr float kBottomRowY = 900;             // near the bottom, before the banner allowance
constexpr float kSettingsGap = 20;             // between the settings and the rate button
constexpr float kFacebookFromCentre = 90;

constexpr const char* kLogoutTitle = "Attention!";
constexpr const char* kLogoutMessage =
    "Do You Want to Logout? (Your local data will be reset, please Upload Data to make sure "
    "Your Data has been saved)";

// Now less one calendar day: the same clock time, the day of the month lowered and normalised.
int64_t oneDayAgo() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // If the local time can't be had, exactly 86,400 seconds are taken off instead.
    if (!localtime_r(&now, &local)) return static_cast<int64_t>(now) - 86'400;
    // On the first of a month this gives day 0, which mktime turns into the last day of the month
    // before: 1 May becomes 30 April.
    local.tm_mday -= 1;
    // Lets mktime work out daylight saving for the earlier day. With today's flag kept, the clock
    // time could be an hour off across a change; as it is, the step may be 23 or 25 hours long.
    local.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&local));
}

}  // namespace

MenuScene::MenuScene(shell::Context& context, online::Services& services, assets::Assets& assets)
    : context_(context),
      services_(services),
      assets_(assets),
      mainPageSlide_(context.app, *this),
      sceneUpgrade_(context.app, assets, context.progress, context.tutorial),
      sceneSettings_(context.app, assets, context.preferences, context.tutorial, services.cloud,
                     services.facebook) {}

MenuScene::~MenuScene() = default;

void MenuScene::create(const engine::SceneEvent& event) {
    engine::App& app = context_.app;
    // Each return from a run builds a fresh menu.
    app.scenes().removeHidden();
    // A token holding a raw pointer to this menu. The Facebook callbacks keep only a weak
    // reference to it, so it must exist before listener is first called and be reset in destroy.
    alive_ = std::make_shared<MenuScene*>(this);
    services_.leaderboard.init();
    // Music is loaded only when the scene is entered without params. The volume is set right
    // after, so that with the sound turned off the track runs silently.
    if (!event.params) {
        menuMusic_ = shell::loadAndPlayBacksound(app, context_.preferences,
                                                 "sounds/backsound00.mp3", kMusicChannel);
        reloadVolume();
    }
}

void MenuScene::show(const engine::SceneEvent& event) {
    // A menu is built and checks the login once, on its first showing.
    if (menuShowCount_ >= 2) return;
    // The count goes from 0 to 1 here and from 1 to 2 in the following phase, after which the
    // guard above turns later showings away. build runs before setRoot, so the page and the dimmer
    // have been set up before a panel can call back.
    if (event.phase == engine::ScenePhase::will) {
        build();
        ++menuShowCount_;
        sceneSettings_.setRoot(*this);
        sceneUpgrade_.setRoot(*this);
    } else {
        ++menuShowCount_;
        facebookCheck();
    }
}

void MenuScene::publish(nlohmann::json& out) const {
    out["onTransition"] = onTransition();
    out["menuShowCount"] = menuShowCount_;
}

// --- building ------------------------------------------------------------------------------

void MenuScene::build() {
    engine::App& app = context_.app;
    buttonSounds_ = {
        .tap = app.loadSound("sounds/btnClicked00.wav"),
        .woodTap = app.loadSound("sounds/btnClickedWood00.wav"),
        .back = app.loadSound("sounds/btnBackClicked00.wav"),
        .upgrade = app.loadSound("sounds/btnUpgrade00.wav"),
        .downgrade = app.loadSound("sounds/btnDowngrade00.wav"),
    };
    engine::Stage& stage = app.stage();
    const float cx = stage.contentWidth() / 2, cy = stage.contentHeight() / 2;

    engine::Group& root = view();
    background_ = assets_.imageRect(root, kSheet, "background_halaman_utama", stage.visibleWidth(),
                                    stage.contentHeight());
    if (background_) background_->setName("background");

    mainPage_ = root.newGroup();
    mainPage_->setName("mainPage");
    if (auto* title = assets_.image(*mainPage_, kSheet, "tumblet_icon")) {
        title->setName("title");
        title->setPosition(cx, kTitleTop + title->height() / 2);
    }
    buildButtons();
    showFacebookButtons(false, false);
    // A new player's first run opens with the tutorial's first card: it decodes on the worker
    // while the menu is up, so that "start game" does not wait for it.
    if (context_.tutorial.wants(shell::kTutorialCards[0])) {
        const std::string_view firstCard[] = {"tutorialImage", shell::kTutorialCards[0]};
        assets_.prefetch(app.worker(), firstCard);
    }
    sceneUpgrade_.prefetchHint();

    // While an overlay is open the dimmer lies over the buttons and takes every touch and tap.
    dimmer_ =
        assets_.imageRect(root, "dimmer", "dimmer", stage.visibleWidth(), stage.contentHeight());
    if (dimmer_) {
        dimmer_->setName("dimmer");
        dimmer_->setPosition(cx, cy);
        dimmer_->setAlpha(kDimmerAlpha);
        dimmer_->setVisible(false);
        dimmer_->setTouchListener([](const engine::TouchEvent&) { return true; });
        dimmer_->setTapListener([](const engine::TapEvent&) { return true; });
    }
    layout();
    relayout_ = stage.addLayoutListener([this] { layout(); });
}

// The background covers the visible area with its shape kept, and the dimmer lies over all of
// it, at every size of the window.
void MenuScene::layout() {
    const engine::Stage& stage = context_.app.stage();
    if (background_) stage.cover(*background_);
    if (dimmer_) stage.fill(*dimmer_);
}

// Makes a group whose face and label are placed relative to it, so they move as one. The group is
// returned even when either image is missing. The parts are named after it: btnUpgrade gets
// btnUpgradeFace and btnUpgradeLabel.
engine::Group* MenuScene::bigButton(const char* name, const char* label, float x, float y,
                                    float labelX, float labelY) {
    // An animated face with its label on it.
    engine::Group* button = mainPage_->newGroup();
    button->setName(name);
    button->setPosition(x, y);
    if (engine::Sprite* face = assets_.sprite(*button, "buttonImage")) {
        face->setName(std::string(name) + "Face");
        face->play();
    }
    if (engine::Image* text = assets_.image(*button, kSheet, label)) {
        text->setName(std::string(name) + "Label");
        text->setPosition(labelX, labelY);
    }
    return button;
}

// Returns null when the image is missing, and the caller then leaves its slot in buttons_ empty.
// Callers whose position depends on the image's own size pass a provisional one and correct it
// afterwards.
engine::Image* MenuScene::imageButton(const char* name, const char* frame, float x, float y) {
    engine::Image* button = assets_.image(*mainPage_, kSheet, frame);
    if (button) {
        button->setName(name);
        button->setPosition(x, y);
    }
    return button;
}

void MenuScene::buildButtons() {
    const float cx = context_.app.stage().contentWidth() / 2;
    const engine::SheetFrame* face = nullptr;
    if (const assets::SheetDescriptor* faces = assets_.sheet("buttonImage");
        faces && faces->imageSheet() && faces->imageSheet()->hasFrame(1)) {
        face = &faces->imageSheet()->frame(1);
    }
    const float faceWidth = face ? static_cast<float>(face->shownWidth()) : 226;
    const float faceHeight = face ? static_cast<float>(face->shownHeight()) : 166;

    auto& b = buttons_;
    b[int(Button::startGame)] = bigButton("btnStartGame", "start_game", kStartX, kStartY, -10, -10);
    const float lowerY = kStartY + faceHeight;
    b[int(Button::highScore)] =
        bigButton("btnHighScore", "high_score", cx - faceWidth / 2, lowerY, -10, -10);
    b[int(Button::upgrade)] =
        bigButton("btnUpgrade", "upgrade", cx + faceWidth / 2, lowerY, 0, -10);

    // The invite button touches the start button's right side.
    if (auto* invite = imageButton("buttonInvite", "button_invite", 0, kStartY)) {
        invite->setX(kStartX + faceWidth / 2 + invite->width() / 2);
        b[int(Button::invite)] = invite;
    }

    const float bottomY = kBottomRowY - shell::getScreenWithAds();
    float rateLeft = cx;
    if (auto* rate = imageButton("btnRate", "icon_rate", 0, bottomY)) {
        rate->setX(cx + 1.5f * rate->width());
        rateLeft = rate->x() - rate->width() / 2;
        b[int(Button::rate)] = rate;
    }
    if (auto* settings = imageButton("btnSettings", "button_settings", 0, bottomY)) {
        settings->setX(rateLeft - kSettingsGap - settings->width() / 2);
        b[int(Button::settings)] = settings;
    }
    if (auto* connect = imageButton("btnFacebookConnect", "facebook_connect",
                                    cx - kFacebookFromCentre, bottomY)) {
        connect->setY(bottomY - connect->height());
        b[int(Button::facebookConnect)] = connect;
    }
    if (auto* logout = imageButton("btnFacebookLogout", "facebook_logout", cx + kFacebookFromCentre,
                                   bottomY)) {
        logout->setY(bottomY - logout->height());
        b[int(Button::facebookLogout)] = logout;
    }

    for (int i = 0; i < 8; ++i) {
        if (!b[i]) continue;
        shell::makeButton(context_.app, *b[i], [this, i] { onTap(static_cast<Button>(i)); });
    }
    // A button whose service is not set up would do nothing: it is not shown. The others keep
    // their places.
    if (b[int(Button::rate)]) b[int(Button::rate)]->setVisible(storePageSet());
    if (b[int(Button::invite)]) b[int(Button::invite)]->setVisible(facebookSet());
    // Tab goes down the page, left to right; the buttons hidden at the time are passed over.
    ring_ = std::make_unique<engine::FocusRing>(context_.app);
    for (Button button :
         {Button::startGame, Button::invite, Button::highScore, Button::upgrade,
          Button::facebookConnect, Button::facebookLogout, Button::settings, Button::rate}) {
        if (b[int(button)]) ring_->add(*b[int(button)]);
    }
}

bool MenuScene::storePageSet() const {
    return engine::UrlOpener::isWebAddress(context_.config.services.text("storeUrl"));
}

bool MenuScene::facebookSet() const {
    return !services_.facebook.appId().empty();
}

// --- the panels' root ----------------------------------------------------------------------

void MenuScene::onStartTransition() {
    if (destroyed_) return;
    // A count and not a flag, because slides can overlap: after two starts and one completion the
    // menu is still in transition.
    ++runningSlides_;
}

void MenuScene::onCompleteTransition() {
    // A completion without a counted start is ignored; otherwise the count could fall below 0 and
    // hide the next slide from onTransition.
    if (destroyed_ || runningSlides_ == 0) return;
    --runningSlides_;
}

void MenuScene::buttonMainPageHide() {
    if (!mainPage_) return;
    if (!onTransition())
        mainPageSlide_.to(*mainPage_, shell::Slide::Place::offLeft, kHideMs,
                          engine::Easing::outExpo);
    // The dimmer comes with every overlay, also one that opens while a slide runs.
    if (dimmer_) dimmer_->setVisible(true);
}

void MenuScene::buttonMainPageShow() {
    if (!mainPage_ || onTransition()) return;
    mainPageSlide_.to(*mainPage_, shell::Slide::Place::onScreen, kShowMs,
                      engine::Easing::outElastic);
    if (dimmer_) dimmer_->setVisible(false);
}

void MenuScene::play(const engine::SoundHandle& sound) {
    // The preference is read at each call, so a change in the settings takes effect with the next
    // sound. An empty handle is skipped.
    if (sound && context_.preferences.sound()) context_.app.playSound(sound);
}

void MenuScene::playBackButtonSound() {
    play(buttonSounds_.back);
}

void MenuScene::playUpgradeSound() {
    play(buttonSounds_.upgrade);
}

void MenuScene::playDowngradeSound() {
    play(buttonSounds_.downgrade);
}

// The menu music is heard only while the sound is on; it keeps playing at volume 0 otherwise.
void MenuScene::reloadVolume() {
    context_.app.audio().setVolume(kMusicChannel, context_.preferences.sound() ? 1.0f : 0.0f);
}

// --- taps ----------------------------------------------------------------------------------

void MenuScene::onTap(Button button) {
    // A touch that began before an overlay opened may still end on a button beneath the dimmer.
    if (destroyed_ || (dimmer_ && dimmer_->visible())) return;
    engine::App& app = context_.app;
    online::FacebookController& facebook = services_.facebook;
    switch (button) {
        case Button::startGame: {
            play(buttonSounds_.tap);
            engine::GotoOptions options;
            options.params = nlohmann::json{{"menuScene", name()}};
            app.scenes().gotoScene(shell::scene::game, std::move(options));
            break;
        }
        case Button::upgrade:
            play(buttonSounds_.tap);
            buttonMainPageHide();
            sceneUpgrade_.show();
            break;
        case Button::highScore:
            play(buttonSounds_.tap);
            services_.leaderboard.showLeaderboard();
            break;
        case Button::rate:
            play(buttonSounds_.woodTap);
            openStorePage();
            break;
        case Button::settings:
            play(buttonSounds_.woodTap);
            buttonMainPageHide();
            sceneSettings_.show();
            break;
        case Button::facebookConnect:
            showFacebookButtons(false, buttons_[int(Button::facebookLogout)] &&
                                           buttons_[int(Button::facebookLogout)]->visible());
            facebook.doLoginGetToken(listener());
            break;
        case Button::facebookLogout:
            askLogout();
            break;
        case Button::invite:
            if (facebook.isLogin) facebook.doInvite();
            break;
    }
}

void MenuScene::askLogout() {
    if (logoutAlert_) return;
    logoutAlert_ = context_.app.alerts().show(
        kLogoutTitle, kLogoutMessage, {"OK", "Cancel"},
        [this](int choice) {
            logoutAlert_ = 0;
            if (choice != 1 || destroyed_) return;
            if (auto* logout = buttons_[int(Button::facebookLogout)]) logout->setVisible(false);
            services_.facebook.doLogout(listener());
        },
        2);
}

// The desktop's store pop-up is the game's store page in the browser, when one is set.
void MenuScene::openStorePage() {
    const std::string url = context_.config.services.text("storeUrl");
    // A setting that is not a web address opens nothing.
    if (engine::UrlOpener::isWebAddress(url)) context_.app.urlOpener().open(url);
}

// --- Facebook ------------------------------------------------------------------------------

online::FacebookListener MenuScene::listener() {
    // The lock keeps the token alive during the call, not the menu itself. That is why destroy
    // resets alive_ before it takes anything apart.
    return [weak = std::weak_ptr<MenuScene*>(alive_)](const nlohmann::json& event) {
        if (auto menu = weak.lock(); menu && *menu) (*menu)->facebookListener(event);
    };
}

void MenuScene::showFacebookButtons(bool connect, bool logout) {
    const bool facebook = facebookSet();
    if (auto* b = buttons_[int(Button::facebookConnect)]) b->setVisible(facebook && connect);
    if (auto* b = buttons_[int(Button::facebookLogout)]) b->setVisible(facebook && logout);
}

void MenuScene::toast(const char* text) {
    Toast::show(context_.app, assets_, text, kToastMs);
}

void MenuScene::facebookCheck() {
    online::FacebookController& facebook = services_.facebook;
    const nlohmann::json& record = facebook.facebookSettings;
    if (record.is_object() && record.contains("id")) {
        // A phone's Facebook app renews a token that expired less than a day ago; on the desktop
        // nothing does, so there an expired token is no login at all.
        const std::string& platform = context_.platform.platform;
        const bool desktop = platform != "Android" && platform != "iOS";
        const int64_t liveAfter = desktop ? static_cast<int64_t>(std::time(nullptr)) : oneDayAgo();
        auto expiration = record.find("expiration");
        const bool live = facebookSet() && expiration != record.end() && expiration->is_number() &&
                          static_cast<double>(liveAfter) < expiration->get<double>();
        if (live) {
            showFacebookButtons(false, true);
            facebook.doLoginAuto(listener());
        } else {
            showFacebookButtons(true, false);
        }
    } else {
        showFacebookButtons(true, false);
    }
    // The cloud uploads know the simulator by this id and skip their work for it.
    if (context_.device.isSimulator) facebook.facebookSettings["id"] = "simulator";
}

void MenuScene::facebookListener(const nlohmann::json& event) {
    // Events that are not objects are dropped here, because value throws on them.
    if (destroyed_ || !event.is_object()) return;
    const std::string type = event.value("type", std::string());
    if (type == "session") {
        const std::string phase = event.value("phase", std::string());
        if (phase == "login") {
            // No toast yet: the success message waits for a request answer that carries an id. A
            // phase not named in this chain leaves the buttons as they are.
            showFacebookButtons(false, true);
        } else if (phase == "loginCancelled" || phase == "loginFailed") {
            showFacebookButtons(true, false);
            toast("Login Failed");
        } else if (phase == "logout") {
            showFacebookButtons(true, false);
            toast("Logout Successful");
        }
    } else if (type == "request") {
        if (event.value("isError", false)) return;
        nlohmann::json answer;
        if (auto response = event.find("response"); response != event.end()) {
            // The answer may come as JSON text or as a value already parsed. Text that can't be
            // parsed becomes null, which the object test below turns away.
            answer = response->is_string()
                         ? engine::parseJson(response->get_ref<const std::string&>())
                               .value_or(nlohmann::json())
                         : *response;
        }
        if (answer.is_object() && answer.contains("id")) {
            showFacebookButtons(false, true);
            toast("Login Successful");
        }
    }
}

// --- tearing down --------------------------------------------------------------------------

void MenuScene::destroy(const engine::SceneEvent&) {
    engine::App& app = context_.app;
    destroyed_ = true;
    relayout_.reset();
    alive_.reset();
    if (logoutAlert_) app.alerts().cancel(logoutAlert_);
    logoutAlert_ = 0;
    ring_.reset();
    for (engine::DisplayObject* button : buttons_) {
        if (button) shell::clearButton(*button);
    }
    if (dimmer_) shell::clearButton(*dimmer_);
    mainPageSlide_.cancel();
    for (engine::DisplayObject* object : {static_cast<engine::DisplayObject*>(mainPage_),
                                          static_cast<engine::DisplayObject*>(dimmer_),
                                          static_cast<engine::DisplayObject*>(background_)}) {
        if (object) object->removeSelf();
    }
    mainPage_ = nullptr;
    dimmer_ = nullptr;
    background_ = nullptr;
    for (auto& button : buttons_) button = nullptr;
    sceneUpgrade_.destroy();
    sceneSettings_.destroy();
    // Sounds still playing keep their channel until they end, then let go of themselves.
    buttonSounds_ = {};
    menuShowCount_ = 0;
    runningSlides_ = 0;
    shell::destroySoundWithFadeOut(app, std::move(menuMusic_));
}

}  // namespace screens
