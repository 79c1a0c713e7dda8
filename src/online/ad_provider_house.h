// The desktop's ad network: house advertisements for Tumblet shown as a full-screen engine
// overlay with a close button "X". Locations are ready one frame after they are cached; events
// ("didCacheInterstitial", "didDisplayInterstitial", "didCloseInterstitial", ...) are delivered
// on the frame after what caused them.
#pragma once

#include <memory>

#include "online/cb_lib.h"

namespace engine {
class App;
}

namespace online {

std::unique_ptr<AdNetwork> makeHouseAdNetwork(engine::App& app);

}  // namespace online
