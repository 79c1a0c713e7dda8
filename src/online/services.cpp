/*
 * Builds the online modules around one shell context and connects them to each other. The
 * game-services and ad providers come in from outside, and the desktop factory supplies the local
 * ones. After construction the only work done here is passing the app's resume event on to the
 * ads.
 */
#include "online/services.h"

#include "engine/app.h"

#include "online/ad_provider_house.h"
#include "online/game_services_local.h"
#include "shell/context.h"

namespace online {

Services::Services(shell::Context& context, std::unique_ptr<GameServices> gameServices,
                   std::unique_ptr<AdNetwork> adNetwork)
    : facebook(context),
      cloud(context, facebook),
      logger(context),
      leaderboard(context.process, context.platform.platform, std::move(gameServices)),
      ads(context.process, std::move(adNetwork)),
      downloadHelper(context.app),
      share(facebook, cloud),
      app_(context.app) {
    // The ad network starts again every time the game comes back to the foreground.
    resumeListener_ = app_.addLifecycleListener([this](engine::App::Lifecycle event) {
        if (event == engine::App::Lifecycle::resume) ads.onResume();
    });
}

// Members go in reverse order of declaration: the resume subscription first, and share before the
// cloud and facebook objects it refers to.
Services::~Services() = default;

std::unique_ptr<Services> makeDesktopServices(shell::Context& context,
                                              std::shared_ptr<engine::ImageSheet> houseAdArt,
                                              BoardScreenFactory boardScreen) {
    return std::make_unique<Services>(
        context, makeLocalGameServices(context.app, context.process, std::move(boardScreen)),
        makeHouseAdNetwork(context.app, std::move(houseAdArt)));
}

}  // namespace online
