// Opens the game's window as the player left it and follows it from then on: its size and place
// while it is a window, and whether it fills the desktop. What it follows is written to the state
// file when full screen is switched and when the game ends.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <optional>
#include <utility>

#include "engine/window_state.h"

namespace engine {

class WindowKeeper {
  public:
    // No file: nothing is read or written (headless runs have no window to remember).
    explicit WindowKeeper(std::filesystem::path stateFile);

    // How the window opens: --window's size when one was asked for, and then never full screen;
    // else the remembered state when the file is sound; else `fallback` in the middle of the
    // desktop. A remembered position is used only while it is still on one of the displays.
    WindowState opening(int askedWidth, int askedHeight, std::pair<int, int> fallback);

    // The window opened (nullptr: none, full screen is then only a flag).
    void attach(SDL_Window* window);
    void onWindowEvent(const SDL_WindowEvent& event);

    bool fullscreen() const { return state_.fullscreen; }
    // Asked of the window manager; where none would answer, the window itself is made to fill
    // its display without a border, and put back at its place and size when leaving.
    void setFullscreen(bool on);
    // False when the file could not be written; harmless without a file or a window.
    bool save();

  private:
    // Wayland keeps a window's place on the desktop to itself.
    static bool driverReportsPosition();
    void followWindow();
    // Switches the window; false when it could not be.
    bool switchFullscreen(bool on);
    bool fillDisplay();

    std::filesystem::path file_;
    SDL_Window* window_ = nullptr;
    WindowState state_;
    std::optional<ScreenPoint> placing_;  // where the window is to stand once it is framed
    bool filling_ = false;                // full screen made by the game itself
};

}  // namespace engine
