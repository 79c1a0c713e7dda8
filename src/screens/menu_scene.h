// "sceneMenu", for now only its background: the buttons, music and panels come with the menu.
#pragma once

#include "engine/scenes.h"

namespace engine {
class App;
}

namespace screens {

class MenuScene : public engine::Scene {
  public:
    explicit MenuScene(engine::App& app) : app_(app) {}
    void create(const engine::SceneEvent& event) override;

  private:
    engine::App& app_;
};

}  // namespace screens
