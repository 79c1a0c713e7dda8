#include "engine/window_manager.h"

#include <SDL_syswm.h>

#ifdef SDL_VIDEO_DRIVER_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>
#endif

namespace engine {

#ifdef SDL_VIDEO_DRIVER_X11
namespace {

// A window named by a property may be gone: its error is ignored instead of ending the game.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

class XProperty {
  public:
    XProperty(Display* display, Window window, Atom name, Atom type, long longs) {
        Atom actualType = None;
        int format = 0;
        unsigned long after = 0;
        if (XGetWindowProperty(display, window, name, 0, longs, False, type, &actualType, &format,
                               &count_, &after, &data_) != Success ||
            actualType != type || format != 32) {
            count_ = 0;
        }
    }
    ~XProperty() {
        if (data_) XFree(data_);
    }
    XProperty(const XProperty&) = delete;
    XProperty& operator=(const XProperty&) = delete;

    unsigned long count() const { return count_; }
    // Format 32 comes as longs, whatever the type.
    unsigned long at(unsigned long i) const {
        return reinterpret_cast<const unsigned long*>(data_)[i];
    }

  private:
    unsigned char* data_ = nullptr;
    unsigned long count_ = 0;
};

std::optional<Window> supportingWindow(Display* display, Window on, Atom check) {
    const XProperty property(display, on, check, XA_WINDOW, 1);
    if (property.count() != 1) return std::nullopt;
    return static_cast<Window>(property.at(0));
}

}  // namespace
#endif

bool windowManagerMakesFullscreen(SDL_Window* window) {
#ifdef SDL_VIDEO_DRIVER_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    const Window root = DefaultRootWindow(display);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);

    // A running window manager names a window of its own on the root and on that window too;
    // one that has gone leaves the root's name pointing at nothing.
    XSync(display, False);
    auto* previous = XSetErrorHandler(ignoreError);
    const std::optional<Window> named = supportingWindow(display, root, check);
    const bool running = named && supportingWindow(display, *named, check) == named;
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!running) return false;

    const XProperty atoms(display, root, supported, XA_ATOM, 4096);
    for (unsigned long i = 0; i < atoms.count(); ++i)
        if (atoms.at(i) == fullscreen) return true;
    return false;
#else
    (void)window;
    return true;
#endif
}

}  // namespace engine
