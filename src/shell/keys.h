// The hardware-key handler, installed once for the life of the process, and the exit alert.
#pragma once

#include "engine/app.h"

namespace shell {

// "back" up shows the exit alert, "back" down does nothing; both are consumed. Every other key
// is left to the platform.
bool onKeyEvent(engine::App& app, const engine::KeyEvent& event);

// "Tumblet :(" asking "Do you want to exit?"; "Yes" ends the application, "No" only closes it.
int showExitAlert(engine::App& app);

engine::ListenerId installKeyHandler(engine::App& app);

}  // namespace shell
