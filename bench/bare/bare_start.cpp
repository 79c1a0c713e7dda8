// The floor under the game's start-up: a program that opens SDL, the image decoders, the headless
// renderer, the mixer on the dummy driver, curl and the system font exactly as the game does,
// runs one empty frame and ends. The start-up benchmark times the game against it.
#include "engine/app.h"
#include "engine/font_cache.h"
#include "engine/stage.h"

int main() {
    engine::AppConfig config;
    config.headless = true;
    config.maxFrames = 1;
    config.resourceDir = TUMBLET_RES_DIR;
    engine::App app(config);
    if (!app.init()) return 1;
    // The first system-font text opens the font; the game's menu may show one at any time.
    if (!app.stage().fonts().font(24, true)) return 1;
    return app.run();
}
