// A desktop of a test's own: a virtual X server (Xvfb) on a display number it picks itself, with
// a window manager (openbox) framing and placing the windows, as a player's desktop does, or bare
// (no window manager, as a kiosk has it). Both end with it. Tests that need one skip when the
// machine has not the programs.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace e2e {

enum class WindowManager { openbox, none };

class VirtualDesktop {
  public:
    // Why a desktop cannot be had here (a program missing), or nothing.
    static std::optional<std::string> unavailable();

    // 1920 x 1080; ready() once the window manager frames new windows.
    explicit VirtualDesktop(WindowManager manager = WindowManager::openbox);
    ~VirtualDesktop();
    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

    bool ready() const { return !display_.empty(); }
    const std::string& display() const { return display_; }  // ":N"

  private:
    static bool framesNewWindows(const std::string& display);

    pid_t server_ = -1, windowManager_ = -1;
    std::string display_;
};

}  // namespace e2e
