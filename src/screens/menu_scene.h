// "sceneMenu". For now its background, the title and the start-game button; the other buttons,
// the music and the panels come with the full menu.
#pragma once

#include "engine/audio.h"
#include "engine/scenes.h"

namespace assets {
class Assets;
}
namespace shell {
struct Context;
}

namespace screens {

class MenuScene : public engine::Scene {
  public:
    MenuScene(shell::Context& context, assets::Assets& assets)
        : context_(context), assets_(assets) {}
    void create(const engine::SceneEvent& event) override;
    void show(const engine::SceneEvent& event) override;
    void destroy(const engine::SceneEvent& event) override;

  private:
    void build();
    void onStartGame();

    shell::Context& context_;
    assets::Assets& assets_;
    engine::SoundHandle btnClicked_;
    int menuShowCount_ = 0;
};

}  // namespace screens
