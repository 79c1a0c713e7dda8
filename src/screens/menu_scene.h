// "sceneMenu". For now its background, the title, the start-game button and the menu music; the
// other buttons and the panels come with the full menu.
#pragma once

#include <memory>

#include "engine/audio.h"
#include "engine/scenes.h"

namespace assets {
class Assets;
}
namespace shell {
struct Context;
struct MusicHandle;
}  // namespace shell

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
    void reloadVolume();

    shell::Context& context_;
    assets::Assets& assets_;
    engine::SoundHandle btnClicked_;
    std::shared_ptr<shell::MusicHandle> menuMusic_;
    int menuShowCount_ = 0;
};

}  // namespace screens
