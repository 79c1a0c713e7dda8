// "retry": starts a run afresh. All its work is in show "did", so it serves on its first entry
// and on every later one.
#pragma once

#include "engine/scenes.h"

namespace shell {

class RetryScene : public engine::Scene {
  public:
    explicit RetryScene(engine::SceneManager& scenes) : scenes_(scenes) {}
    void show(const engine::SceneEvent& event) override;

  private:
    engine::SceneManager& scenes_;
};

}  // namespace shell
