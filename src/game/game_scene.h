// The game scene "sceneGame": one run, from its set-up to its results.
#pragma once

#include <memory>

#include "engine/scenes.h"

namespace shell {
struct Context;
}
namespace online {
struct Services;
}
namespace assets {
class Assets;
}

namespace game {

// A fresh run each time the scene manager builds "sceneGame".
std::unique_ptr<engine::Scene> makeGameScene(shell::Context& context, online::Services& services,
                                             assets::Assets& assets);

}  // namespace game
