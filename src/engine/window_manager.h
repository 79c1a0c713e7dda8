// What the desktop around the game's window does for it. Full screen is a request a window
// manager answers: on an X server without one (a bare kiosk, a test's display) nobody would,
// and the game makes its window fill the display itself.
#pragma once

#include <SDL.h>

namespace engine {

// Whether asking for full screen is answered: true on every video driver but X11, where a
// running window manager must say that it makes windows full screen.
bool windowManagerMakesFullscreen(SDL_Window* window);

}  // namespace engine
