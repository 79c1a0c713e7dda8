/*
 * Turns the back key into a question: releasing it opens the alert, whose answer decides whether
 * an exit is requested.
 */
#include "shell/keys.h"

namespace shell {

bool onKeyEvent(engine::App& app, const engine::KeyEvent& event) {
    if (event.name != "back") return false;
    if (event.phase == engine::KeyPhase::up) showExitAlert(app);
    return true;
}

int showExitAlert(engine::App& app) {
    return app.alerts().show(
        "Tumblet :(", "Do you want to exit?", {"Yes", "No"},
        [&app](int choice) {
            // Choices count from 1 in button order: 1 is "Yes", and any other value changes
            // nothing.
            if (choice == 1) app.requestExit();
        },
        2);  // Enter alone never quits
}

engine::ListenerId installKeyHandler(engine::App& app) {
    return app.input().addKeyListener(
        [&app](const engine::KeyEvent& event) { return onKeyEvent(app, event); });
}

}  // namespace shell
