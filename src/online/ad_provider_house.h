// The desktop's ad network: house advertisements for Tumblet shown as a full-screen engine
// overlay with a close button "X" (Escape closes it too). A cached location is ready at once and
// shows once. Events, each with `name` and `location` or `status` (failures add `error`), are
// delivered on the next frame in the order they happened: "didInitialize", "didCacheInterstitial",
// "didDisplayInterstitial", "didCloseInterstitial", "didDismissInterstitial",
// "didFailToLoadInterstitial", "didStartSession" (and the same for "MoreApps").
// The advertisement shows the game's own background, which the game has decoded already; without
// it, a plain panel.
#pragma once

#include <memory>

#include "online/ads.h"

namespace engine {
class App;
class ImageSheet;
}  // namespace engine

namespace online {

std::unique_ptr<AdNetwork> makeHouseAdNetwork(engine::App& app,
                                              std::shared_ptr<engine::ImageSheet> art = nullptr);

}  // namespace online
