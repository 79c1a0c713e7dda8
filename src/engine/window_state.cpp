/*
 * Turns the window record into JSON text and back, and judges whether a stored place can still be
 * used. Reading passes a size limit to the file read and then parses strictly, giving a complete
 * record or nothing, without telling why. Formatting and parsing share their key names, so a
 * change to one needs the other.
 */
#include "engine/window_state.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "engine/files.h"

namespace engine {

namespace {

using Json = nlohmann::json;

// How much of a window's top must lie on one display: enough to grab it by.
constexpr int kGripWidth = 48;
constexpr int kGripHeight = 24;
// Further than any desktop reaches; a larger coordinate is a damaged file.
constexpr int kFarthestCoordinate = 1 << 20;

// Only a JSON integer within the limits passes; 800.0 gives nothing. The range is checked at 64
// bits, so 4294967396 is refused instead of wrapping to 100.
std::optional<int> wholeIn(const Json& object, const char* key, int lowest, int highest) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    const auto value = it->get<int64_t>();
    if (value < lowest || value > highest) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

std::string formatWindowState(const WindowState& state) {
    Json out = {{"width", state.width}, {"height", state.height}, {"fullscreen", state.fullscreen}};
    if (state.position) {
        out["x"] = state.position->x;
        out["y"] = state.position->y;
    }
    return out.dump() + "\n";
}

std::optional<WindowState> parseWindowState(std::string_view text) {
    // With exceptions turned off, bad syntax yields a discarded value, which is not an object and
    // so fails the next test.
    const Json in = Json::parse(text, nullptr, false);
    if (!in.is_object()) return std::nullopt;
    WindowState state;
    auto width = wholeIn(in, "width", WindowState::kSmallestSide, WindowState::kLargestSide);
    auto height = wholeIn(in, "height", WindowState::kSmallestSide, WindowState::kLargestSide);
    auto fullscreen = in.find("fullscreen");
    if (!width || !height || fullscreen == in.end() || !fullscreen->is_boolean())
        return std::nullopt;
    state.width = *width;
    state.height = *height;
    state.fullscreen = fullscreen->get<bool>();
    // A position is both coordinates or none.
    if (in.contains("x") || in.contains("y")) {
        // One coordinate without the other refuses the whole state. Negative values are valid, for
        // displays left of or above the main one.
        auto x = wholeIn(in, "x", -kFarthestCoordinate, kFarthestCoordinate);
        auto y = wholeIn(in, "y", -kFarthestCoordinate, kFarthestCoordinate);
        if (!x || !y) return std::nullopt;
        state.position = ScreenPoint{*x, *y};
    }
    return state;
}

std::optional<WindowState> readWindowState(const std::filesystem::path& file) {
    constexpr size_t kLargestFile = 4096;
    auto text = Files::read(file, kLargestFile);
    if (!text) return std::nullopt;
    return parseWindowState(*text);
}

bool writeWindowState(const std::filesystem::path& file, const WindowState& state) {
    // The write is tried only when the folder step succeeded.
    return Files::ensureDir(file.parent_path()) &&
           Files::writeAtomic(file, formatWindowState(state));
}

bool reachableOnDisplays(ScreenPoint position, int width, int height,
                         std::span<const ScreenRect> displays) {
    // The strip along the window's top, where the title bar is, must be on one display.
    const int64_t gripW = std::min(width, kGripWidth), gripH = std::min(height, kGripHeight);
    const int64_t left = position.x, top = position.y;
    // The strip spans the full width, so any part of the top edge can give the grip. On a 1920 by
    // 1080 display at 0,0, an 800 by 600 window at x 1900 overlaps by 20, less than 48, and fails;
    // at x 1860 it overlaps by 60 and passes if 24 rows of its top show too.
    const int64_t right = left + width, bottom = top + gripH;
    return std::any_of(displays.begin(), displays.end(), [&](const ScreenRect& d) {
        const int64_t overlapW =
            std::min<int64_t>(right, int64_t{d.x} + d.w) - std::max<int64_t>(left, d.x);
        const int64_t overlapH =
            std::min<int64_t>(bottom, int64_t{d.y} + d.h) - std::max<int64_t>(top, d.y);
        return overlapW >= gripW && overlapH >= gripH;
    });
}

}  // namespace engine
