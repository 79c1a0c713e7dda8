#include "screens/menu_scene.h"

#include <nlohmann/json.hpp>

#include "assets/assets.h"
#include "engine/app.h"
#include "engine/display.h"
#include "engine/input.h"
#include "shell/context.h"
#include "shell/music.h"
#include "shell/scene_names.h"

namespace screens {

namespace {

constexpr float kStartX = 270, kStartY = 430;  // a little above the middle of the screen
constexpr int kMusicChannel = 32;

}  // namespace

void MenuScene::create(const engine::SceneEvent& event) {
    // Each return from a run builds a fresh menu.
    context_.app.scenes().removeHidden();
    if (!event.params) {
        menuMusic_ = shell::loadAndPlayBacksound(context_.app, context_.preferences,
                                                 "sounds/backsound00.mp3", kMusicChannel);
        reloadVolume();
    }
}

// The menu music is heard only while the sound is on; it keeps playing at volume 0 otherwise.
void MenuScene::reloadVolume() {
    context_.app.audio().setVolume(kMusicChannel, context_.preferences.sound() ? 1.0f : 0.0f);
}

void MenuScene::show(const engine::SceneEvent& event) {
    // A menu is built once, on its first showing.
    if (menuShowCount_ >= 2) return;
    ++menuShowCount_;
    if (event.phase == engine::ScenePhase::will) build();
}

void MenuScene::build() {
    engine::App& app = context_.app;
    btnClicked_ = app.loadSound("sounds/btnClicked00.wav");
    engine::Stage& stage = app.stage();

    engine::Group& root = view();
    if (auto* background = assets_.imageRect(root, "menuImage", "background_halaman_utama",
                                             stage.visibleWidth(), stage.contentHeight())) {
        background->setName("background");
        background->setPosition(stage.contentWidth() / 2, stage.contentHeight() / 2);
    }

    engine::Group* mainPage = root.newGroup();
    mainPage->setName("mainPage");
    if (auto* title = assets_.image(*mainPage, "menuImage", "tumblet_icon")) {
        title->setPosition(stage.contentWidth() / 2, 40 + title->height() / 2);
    }

    // The start button: an animated face with its label a little up and left of the centre.
    engine::Group* start = mainPage->newGroup();
    start->setName("btnStartGame");
    start->setPosition(kStartX, kStartY);
    if (auto* face = assets_.sprite(*start, "buttonImage")) face->play();
    if (auto* label = assets_.image(*start, "menuImage", "start_game")) {
        label->setPosition(-10, -10);
    }
    start->setTouchListener([start](const engine::TouchEvent& e) {
        start->setAlpha(e.phase == engine::TouchPhase::began ? 0.5f : 1.0f);
        return true;
    });
    start->setTapListener([this](const engine::TapEvent&) {
        onStartGame();
        return true;
    });
}

void MenuScene::onStartGame() {
    engine::App& app = context_.app;
    if (btnClicked_ && context_.preferences.sound()) {
        app.playSound(btnClicked_, {.onComplete = {}});
    }
    engine::GotoOptions options;
    options.params = nlohmann::json{{"menuScene", name()}};
    app.scenes().gotoScene(shell::scene::game, std::move(options));
}

void MenuScene::destroy(const engine::SceneEvent&) {
    menuShowCount_ = 0;
    btnClicked_.reset();
    shell::destroySoundWithFadeOut(context_.app, std::move(menuMusic_));
}

}  // namespace screens
