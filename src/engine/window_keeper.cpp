#include "engine/window_keeper.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "engine/window_manager.h"

namespace engine {

WindowKeeper::WindowKeeper(std::filesystem::path stateFile) : file_(std::move(stateFile)) {}

// Also false when no video driver is initialised, as SDL then returns null.
bool WindowKeeper::driverReportsPosition() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::string_view(driver) != "wayland";
}

WindowState WindowKeeper::opening(int askedWidth, int askedHeight, std::pair<int, int> fallback) {
    std::optional<WindowState> remembered;
    if (!file_.empty()) remembered = readWindowState(file_);
    // Both sides must be positive: 800 by 0 counts as not asked. The new record leaves full screen
    // off and takes over only the remembered position.
    if (askedWidth > 0 && askedHeight > 0) {
        state_ = WindowState{.width = askedWidth, .height = askedHeight};
        if (remembered) state_.position = remembered->position;
    } else if (remembered) {
        state_ = *remembered;
    } else {
        state_ = WindowState{.width = fallback.first, .height = fallback.second};
    }

    // The file may have been written under a driver that does report positions.
    if (state_.position && !driverReportsPosition()) state_.position.reset();
    if (state_.position) {
        std::vector<ScreenRect> displays;
        for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
            SDL_Rect bounds;
            if (SDL_GetDisplayBounds(i, &bounds) == 0)
                displays.push_back({bounds.x, bounds.y, bounds.w, bounds.h});
        }
        if (!reachableOnDisplays(*state_.position, state_.width, state_.height, displays)) {
            log(LogLevel::info, "the window's remembered place is off every display; centring it");
            state_.position.reset();
        }
    }
    return state_;
}

void WindowKeeper::attach(SDL_Window* window) {
    window_ = window;
    // The place kept is the window's own, inside the frame a window manager puts around it, but
    // a new window is placed by its frame's corner. Moved back once the frame is there, it
    // stands where it was left instead of a title bar lower at every start.
    if (state_.position && !state_.fullscreen && driverReportsPosition())
        placing_ = state_.position;
    // Opened full screen where nobody makes it so: the game does, as it would on F11.
    if (window_ && state_.fullscreen && !windowManagerMakesFullscreen(window_) &&
        SDL_SetWindowFullscreen(window_, 0) == 0 && !fillDisplay()) {
        state_.fullscreen = false;
    }
    followWindow();
}

void WindowKeeper::followWindow() {
    // Full screen, the window's own size and place are the desktop's: the ones from before stay.
    if (!window_ || filling_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w >= WindowState::kSmallestSide && h >= WindowState::kSmallestSide &&
        w <= WindowState::kLargestSide && h <= WindowState::kLargestSide) {
        state_.width = w;
        state_.height = h;
    }
    if (driverReportsPosition()) {
        ScreenPoint at;
        SDL_GetWindowPosition(window_, &at.x, &at.y);
        state_.position = at;
    }
}

void WindowKeeper::onWindowEvent(const SDL_WindowEvent& event) {
    if (event.event == SDL_WINDOWEVENT_MOVED && placing_) {
        const ScreenPoint wanted = *std::exchange(placing_, std::nullopt);
        if (!(ScreenPoint{event.data1, event.data2} == wanted)) {
            SDL_SetWindowPosition(window_, wanted.x, wanted.y);
            return;
        }
    }
    if (event.event == SDL_WINDOWEVENT_MOVED || event.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        followWindow();
}

void WindowKeeper::setFullscreen(bool on) {
    if (window_) {
        followWindow();  // the place to come back to
        if (!switchFullscreen(on)) return;
    }
    state_.fullscreen = on;
    save();
}

bool WindowKeeper::switchFullscreen(bool on) {
    if (on && !windowManagerMakesFullscreen(window_)) return fillDisplay();
    if (!on && filling_) {
        filling_ = false;
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, state_.width, state_.height);
        if (state_.position) SDL_SetWindowPosition(window_, state_.position->x, state_.position->y);
        return true;
    }
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        log(LogLevel::warning, "cannot switch full screen: ", SDL_GetError());
        return false;
    }
    // A window that opened full screen has never had a size of its own on some drivers.
    if (!on) SDL_SetWindowSize(window_, state_.width, state_.height);
    return true;
}

bool WindowKeeper::fillDisplay() {
    const int index = std::max(SDL_GetWindowDisplayIndex(window_), 0);
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(index, &bounds) != 0) {
        log(LogLevel::warning, "cannot fill the display: ", SDL_GetError());
        return false;
    }
    filling_ = true;
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowSize(window_, bounds.w, bounds.h);
    SDL_RaiseWindow(window_);
    return true;
}

bool WindowKeeper::save() {
    // Having nothing to write counts as success, so only a failed write gives false.
    if (file_.empty() || !window_) return true;
    followWindow();
    if (writeWindowState(file_, state_)) return true;
    log(LogLevel::warning, "cannot write the window's state to ", file_.string());
    return false;
}

}  // namespace engine
