// The window as the player left it: its size, its place on the desktop and whether it was full
// screen, kept between starts in a small JSON file written atomically. A damaged file is ignored
// as a whole: the window then opens as on a first start.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace engine {

struct ScreenPoint {
    int x = 0, y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
};

struct WindowState {
    static constexpr int kSmallestSide = 64;
    static constexpr int kLargestSide = 16384;

    int width = 0, height = 0;            // window points, of the window when not full screen
    std::optional<ScreenPoint> position;  // its top-left corner, where the video driver tells it
    bool fullscreen = false;
    bool operator==(const WindowState&) const = default;
};

std::string formatWindowState(const WindowState& state);
// Nothing for text that is not a whole, plausible state.
std::optional<WindowState> parseWindowState(std::string_view text);

std::optional<WindowState> readWindowState(const std::filesystem::path& file);
// Makes the file's folder when missing; false when the state did not reach the disk.
bool writeWindowState(const std::filesystem::path& file, const WindowState& state);

// True when a window of this size placed here shows enough of itself on one of the displays to
// be grabbed by its top and moved: a display unplugged since may leave it nowhere.
bool reachableOnDisplays(ScreenPoint position, int width, int height,
                         std::span<const ScreenRect> displays);

}  // namespace engine
