/*
 * Once the scene has been shown, removes the game scene, then goes to it.
 */
#include "shell/retry_scene.h"
#include "shell/scene_names.h"

namespace shell {

void RetryScene::show(const engine::SceneEvent& event) {
    if (event.phase != engine::ScenePhase::did) return;
    scenes_.removeScene(shell::scene::game);
    scenes_.gotoScene(shell::scene::game);
}

}  // namespace shell
