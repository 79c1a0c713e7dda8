#include "shell/retry_scene.h"

namespace shell {

void RetryScene::show(const engine::SceneEvent& event) {
    if (event.phase != engine::ScenePhase::did) return;
    scenes_.removeScene("sceneGame");
    scenes_.gotoScene("sceneGame");
}

}  // namespace shell
