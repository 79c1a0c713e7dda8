// A desktop of a test's own: a virtual X server (Xvfb) on a display number it picks itself, with
// a window manager (openbox) framing and placing the windows, as a player's desktop does. Both
// end with it. Tests that need one skip when the machine has not the programs.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace e2e {

class VirtualDesktop {
  public:
    // Why a desktop cannot be had here (a program missing), or nothing.
    static std::optional<std::string> unavailable();

    VirtualDesktop();  // 1920 x 1080; check ready()
    ~VirtualDesktop();
    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

    bool ready() const { return !display_.empty(); }
    const std::string& display() const { return display_; }  // ":N"

  private:
    pid_t server_ = -1, windowManager_ = -1;
    std::string display_;
};

}  // namespace e2e
