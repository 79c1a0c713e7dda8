#include "screens/menu_scene.h"

#include <filesystem>

#include "engine/app.h"
#include "engine/display.h"
#include "engine/stage.h"

namespace screens {

void MenuScene::create(const engine::SceneEvent&) {
    // Each return from a run builds a fresh menu.
    app_.scenes().removeHidden();

    const char* kBackground = "img/menuImage.png";
    const auto path = app_.files().resourcePath(kBackground);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    auto sheet = engine::ImageSheet::load(path.string(), kBackground, {});
    if (!sheet) return;
    auto* background = view().add<engine::Image>(sheet, 1);
    background->setName("menuImage");
    background->setX(engine::Stage::kContentWidth / 2);
    background->setY(engine::Stage::kContentHeight / 2);
}

}  // namespace screens
