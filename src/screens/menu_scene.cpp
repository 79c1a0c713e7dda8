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
    // The background is the sheet's first frame, the size of the content area.
    engine::SheetFrame frame;
    frame.width = static_cast<int>(engine::Stage::kContentWidth);
    frame.height = static_cast<int>(engine::Stage::kContentHeight);
    auto sheet = engine::ImageSheet::load(path.string(), kBackground, {frame});
    if (!sheet) return;
    auto* background = view().add<engine::Image>(sheet, 1);
    background->setName("menuImage");
    background->setX(engine::Stage::kContentWidth / 2);
    background->setY(engine::Stage::kContentHeight / 2);
}

}  // namespace screens
