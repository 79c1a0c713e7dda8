// Tumblet: a rock thrown across an endless meadow.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "assets/assets.h"
#include "assets/catalogue.h"
#include "engine/app.h"
#include "engine/command_line.h"
#include "engine/device_info.h"
#include "engine/files.h"
#include "engine/log.h"
#include "game/autoplay.h"
#include "game/game_scene.h"
#include "online/services.h"
#include "screens/leaderboard_screen.h"
#include "screens/menu_scene.h"
#include "screens/toast.h"
#include "shell/context.h"
#include "shell/device.h"
#include "shell/keys.h"
#include "shell/retry_scene.h"
#include "shell/scene_names.h"
#include "shell/settings.h"

namespace {

constexpr int64_t kMostAutoplayRuns = 1'000'000;
// The online services' busy indicator spins this sheet over any screen.
constexpr std::string_view kSpinner[] = {"loading"};
constexpr const char* kMenuMusic = "sounds/backsound00.mp3";
constexpr const char* kGameMusic = "sounds/backsound01.mp3";
constexpr double kStoreFailureToastMs = 3000;

shell::GameSettings readSettings(const std::string& configFile) {
    if (configFile.empty()) {
        // Without a home folder there is no settings file of the player's: the defaults.
        auto file = engine::Files::defaultConfigFile();
        return file ? shell::loadSettings(*file) : shell::GameSettings{};
    }
    std::error_code ec;
    if (!std::filesystem::exists(configFile, ec)) {
        engine::log(engine::LogLevel::warning, "settings file ", configFile,
                    " does not exist; using the defaults");
        return shell::GameSettings{};
    }
    return shell::loadSettings(configFile);
}

// Another game holds the data folder: one line, and in a window first an alert the player answers.
// Nothing of the folder is touched, and no frame of the game is played.
int refuseSecondGame(engine::App& app, const std::filesystem::path& documents) {
    constexpr int kStatus = 3;
    constexpr const char* kText = "Tumblet is already running with this data folder";
    engine::log(engine::LogLevel::error, kText, " (", documents.string(), ")");
    if (app.headless() || !app.init()) return kStatus;
    app.alerts().show("Tumblet", kText, {"OK"}, [&app](int) { app.fail(kStatus); });
    app.run();  // until the alert is answered or the window closed
    return kStatus;
}

void registerScenes(engine::App& app, shell::Context& context, online::Services& services,
                    assets::Assets& assets, game::RunWatch& runs,
                    game::TutorialProgress& tutorial) {
    app.scenes().registerScene(shell::scene::menu, [&context, &services, &assets] {
        return std::make_unique<screens::MenuScene>(context, services, assets);
    });
    app.scenes().registerScene(
        shell::scene::retry, [&app] { return std::make_unique<shell::RetryScene>(app.scenes()); });
    app.scenes().registerScene(
        shell::scene::game, [&context, &services, &assets, &runs, &tutorial] {
            return game::makeGameScene(context, services, assets, runs, tutorial);
        });
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<engine::ExtraOption> gameOptions = {
        {"--autoplay", "N", "play N runs like a player and print one line per run",
         [](std::string_view v) {
             const int64_t runs = engine::parseWholeNumber(v).value_or(0);
             return runs > 0 && runs <= kMostAutoplayRuns;
         }},
        {"--autoplay-upgrades", "",
         "with --autoplay: after each run go to the menu and spend the points on upgrades",
         nullptr},
    };
    auto parsed = engine::parseCommandLine(argc, argv, gameOptions);
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    const auto& line = std::get<engine::CommandLine>(parsed);

    shell::GameSettings settings = readSettings(line.configFile);

    engine::App app(line.app);
    // Without its documents folder the game could keep nothing the player earns.
    const std::filesystem::path& documents = app.files().documentsDir();
    std::string why;
    if (!engine::Files::ensureDir(documents, &why)) {
        engine::log(engine::LogLevel::error, "the data folder ", documents.string(), " ", why);
        return 2;
    }
    // One game per data folder, for its whole life: two would each store over what the other
    // stored, and progress would be lost.
    engine::FolderLock folderLock(documents);
    if (folderLock.state() == engine::FolderLock::State::elsewhere)
        return refuseSecondGame(app, documents);
    if (folderLock.state() == engine::FolderLock::State::failed) {
        engine::log(engine::LogLevel::warning, "cannot lock the data folder ", documents.string(),
                    " (", folderLock.why(), "); a second game on it would not be kept off");
    }
    // What interrupted stores left behind; another instance's live one is younger than this.
    constexpr std::chrono::minutes kStaleTemporaryAge{10};
    engine::Files::removeStaleTemporaries(documents, kStaleTemporaryAge);
    engine::Files::removeStaleTemporaries(documents / "TmpImages", kStaleTemporaryAge);
    // What the screens show must be there: a missing or broken file ends the start before any
    // frame. The first screen's pictures and the fonts are decoded beside the start of the
    // libraries, and the first frame waits for them; the rest is decoded after them, and whoever
    // needs a picture or a tune first waits for it.
    assets::Assets assets(app);
    auto incomplete = [&app] {
        engine::log(engine::LogLevel::error, "the game's resources in ",
                    app.files().resourceDir().string(), " are incomplete");
    };
    if (!assets.check(assets::startAssets())) {
        incomplete();
        return 1;
    }
    assets.prefetch(app.worker(), assets::startAssets());
    assets.prefetch(app.worker(), assets::fontsOf(assets::menuScreenAssets()));
    assets.prefetch(app.worker(), assets::fontsOf(assets::gameScreenAssets()));
    if (!app.init()) return app.initFailureStatus();
    if (settings.urlOpener) app.urlOpener().setCommand(*settings.urlOpener);
    // The menu's tune plays from frame 1.
    app.prefetchSound(kMenuMusic);
    app.prefetchSound(kGameMusic);
    if (!assets.check(assets::menuScreenAssets()) || !assets.check(assets::gameScreenAssets()) ||
        !assets.check(assets::tutorialAssets()) || !assets.check(kSpinner)) {
        incomplete();
        return 1;
    }
    assets.prefetch(app.worker(), assets::gameScreenAssets());
    assets.prefetch(app.worker(), assets::menuScreenAssets());
    // The certificates of HTTPS peers load beside the game, so that no request waits in a frame.
    app.http().prepareTls();

    // The busy indicator of the online services spins the catalogue's loading animation.
    app.loading().setSpinner([&assets](engine::Group& parent) -> engine::DisplayObject* {
        engine::Sprite* spinner = assets.sprite(parent, kSpinner[0]);
        if (spinner) spinner->play();
        return spinner;
    });

    // 1. The status bar.
    app.setStatusBarHidden(true);
    // 2. The device profile.
    auto platform = shell::applyOverrides(
        engine::desktopDeviceInfo(app.stage().windowWidth(), app.stage().windowHeight(),
                                  shell::kDeviceIdKey),
        settings.device);
    shell::Context context(app, std::move(settings), std::move(platform));
    // A store that fails is told to the player too, whatever the screen: the game goes on, and
    // what was earned is stored by the next store that succeeds.
    context.storage.setStoreFailureListener([&app, &assets](std::string_view, std::string_view) {
        screens::Toast::show(app, assets, "Your progress could not be saved", kStoreFailureToastMs);
    });
    // The house ads show the game's background, among the first pictures.
    const assets::SheetDescriptor* background = assets.sheet("game_background");
    // The local leaderboard is a screen of the game.
    auto boardScreen = [&context, &assets](const std::vector<online::BoardEntry>& bestFirst,
                                           std::function<void()> close) {
        return std::make_unique<screens::LeaderboardScreen>(context, assets, bestFirst,
                                                            std::move(close));
    };
    auto services = online::makeDesktopServices(
        context, background ? background->imageSheet() : nullptr, boardScreen);
    game::RunWatch runs;
    game::TutorialProgress& tutorial = context.tutorial;
    registerScenes(app, context, *services, assets, runs, tutorial);
    // The first screen's pictures, decoded beside all of the above.
    if (!assets.preload(assets::startAssets())) {
        incomplete();
        return 1;
    }
    // A picture that passed the check but cannot be decoded ends the game before it is shown.
    assets.onLateFailure([&app, incomplete] {
        incomplete();
        app.fail(1);
    });
    if (!line.startScene.empty() && !app.scenes().isRegistered(line.startScene)) {
        engine::log(engine::LogLevel::error, "--start-scene: there is no scene named \"",
                    line.startScene, "\"");
        return 2;
    }
    // 3. The preferences.
    context.preferences.loadPref();
    // 4. The cloud and Facebook controllers.
    services->cloud.load();
    services->facebook.load();
    // 5. The install report; 6. the usage event. Neither waits for an answer.
    services->facebook.publishInstall();
    services->logger.run();
    // 7. The per-platform service settings; 8. the run counter.
    context.process = shell::processSettingsFor(context.platform.platform, context.config.services);
    context.process.playCounter = 0;
    // 9. The first scene.
    app.scenes().gotoScene(line.startScene.empty() ? shell::scene::menu : line.startScene);
    // 10. The key handler.
    shell::installKeyHandler(app);
    // 11. The picture folder, made when it is not there; a failure is ignored.
    engine::Files::ensureDir(app.files().documentsDir() / "TmpImages");
    // 12. The effect channels; 31 and 32 belong to the music.
    for (int channel = 1; channel <= 30; ++channel) app.audio().setVolume(channel, 0.7f);

    if (auto autoplay = line.extra.find("--autoplay"); autoplay != line.extra.end()) {
        game::startAutoplay(app, runs,
                            static_cast<int>(*engine::parseWholeNumber(autoplay->second)),
                            std::cout, line.extra.contains("--autoplay-upgrades"));
    } else if (line.extra.contains("--autoplay-upgrades")) {
        engine::log(engine::LogLevel::warning,
                    "--autoplay-upgrades does nothing without --autoplay");
    }

    // The scenes, which hold references into the context and the services, are gone once it
    // returns.
    return app.run();
}
