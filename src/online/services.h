// The online modules, one instance each, owned beside the shell's Context.
#pragma once

#include <memory>

#include "engine/timers.h"
#include "online/cb_lib.h"
#include "online/cloud_controller.h"
#include "online/download_helper.h"
#include "online/facebook_controller.h"
#include "online/game_services_local.h"
#include "online/leaderboard.h"
#include "online/score_share.h"
#include "online/usage_events.h"

namespace engine {
class App;
class ImageSheet;
}  // namespace engine
namespace shell {
struct Context;
}

namespace online {

struct Services {
    // The game-services and ad-network providers are the platform's (desktop: our own).
    Services(shell::Context& context, std::unique_ptr<GameServices> gameServices,
             std::unique_ptr<AdNetwork> adNetwork);
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    FacebookController facebook;
    CloudController cloud;
    UsageEvents logger;
    Leaderboard leaderboard;
    cbLib ads;
    DownloadHelper downloadHelper;
    ScoreShare share;

  private:
    engine::App& app_;
    engine::Subscription resumeListener_;
};

// The desktop's providers: the local game services, whose leaderboard is the game's
// `boardScreen` when it gives one, and the house ads, which show `houseAdArt` (the game's
// background) behind their panel.
std::unique_ptr<Services> makeDesktopServices(
    shell::Context& context, std::shared_ptr<engine::ImageSheet> houseAdArt = nullptr,
    BoardScreenFactory boardScreen = {});

}  // namespace online
