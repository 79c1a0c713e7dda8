/*
 * Checks how the window's size, place and full-screen flag are kept between runs and when a stored
 * place can still be used. A state is written to a JSON file and read back, or its text is parsed
 * directly; whatever cannot be accepted in full gives no state. Reachability is a separate
 * question, asked with a place, a size and the list of displays.
 */
#include "engine/window_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "common/temp_dir.h"

namespace engine {
namespace {

TEST(WindowState, RoundTripsThroughTheFileWithAndWithoutAPlace) {
    test_util::TempDir dir;
    const auto file = dir.path() / "state" / "tumblet" / "window.json";  // folders made
    // Both states go to the same file, so the second write also has to replace the first. The
    // second has no place and sits on two limits, 64 wide and 16384 high; the next test refuses 63
    // and 16385.
    for (const WindowState& state :
         {WindowState{.width = 405, .height = 720, .position = ScreenPoint{-1200, 30}},
          WindowState{.width = 64, .height = 16384, .fullscreen = true}}) {
        ASSERT_TRUE(writeWindowState(file, state));
        EXPECT_EQ(readWindowState(file), state);
    }
    // Written whole under its final name: nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

// One bad field rejects the whole text; nothing is filled in from defaults. The place may be
// missing, but x and y come together or not at all. The last two x values are beyond a 32-bit
// integer, one written as a floating-point number and one as a whole number.
TEST(WindowState, ADamagedOrImplausibleTextIsNoState) {
    for (const char* text : {
             "",
             "not json",
             R"({"width":405,"height":720)",                             // cut short
             R"([405,720,false])",                                       // not an object
             R"({"height":720,"fullscreen":false})",                     // no width
             R"({"width":405,"height":720})",                            // no full screen
             R"({"width":405.5,"height":720,"fullscreen":false})",       // not whole
             R"({"width":"405","height":720,"fullscreen":false})",       // a string
             R"({"width":63,"height":720,"fullscreen":false})",          // too small
             R"({"width":405,"height":16385,"fullscreen":false})",       // too large
             R"({"width":405,"height":720,"fullscreen":1})",             // not a flag
             R"({"width":405,"height":720,"fullscreen":false,"y":10})",  // half a place
             R"({"width":405,"height":720,"fullscreen":false,"x":1e12,"y":0})",
             R"({"width":405,"height":720,"fullscreen":false,"x":99999999999,"y":0})",
         }) {
        EXPECT_EQ(parseWindowState(text), std::nullopt) << text;
    }
    test_util::TempDir dir;
    EXPECT_EQ(readWindowState(dir.path() / "missing.json"), std::nullopt);
    EXPECT_EQ(readWindowState(dir.path()), std::nullopt) << "a folder";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(dir.path() / "huge.json") << std::string(100000, ' ') << R"({"width":405})";
    EXPECT_EQ(readWindowState(dir.path() / "huge.json"), std::nullopt);
}

// A strip at the window's top, 48 points wide and 24 high, must lie on a display. At x = -352 a
// 400 wide window shows 48 points, at -353 only 47; at y = 1056 the strip ends at 1080, the first
// display's bottom. A window smaller than the strip needs only its own size.
TEST(WindowState, APlaceIsReachableOnlyWhileTheWindowTopIsOnADisplay) {
    // The second display covers x from 1920 to 3200 and y from -200 to 824, so the two differ in
    // both top and bottom edges.
    const std::vector<ScreenRect> twoDisplays = {{0, 0, 1920, 1080}, {1920, -200, 1280, 1024}};
    struct Case {
        ScreenPoint at;
        int width, height;
        bool reachable;
        const char* why;
    } cases[] = {
        {{100, 100}, 400, 700, true, "inside the first"},
        {{2000, -150}, 400, 700, true, "inside the second, above the first's top"},
        {{1800, 500}, 400, 700, true, "across both"},
        {{1872, 0}, 400, 700, true, "across the seam of the two"},
        {{1873, 1100}, 400, 700, false, "below the first, left of the second's bottom"},
        {{-352, 0}, 400, 700, true, "48 points on the left edge"},
        {{-353, 0}, 400, 700, false, "47 points on the left edge"},
        {{100, 1056}, 400, 700, true, "its top strip just on the bottom edge"},
        {{100, 1057}, 400, 700, false, "its top strip over the bottom edge"},
        {{100, -10}, 400, 700, false, "its top above the desktop"},
        {{5000, 5000}, 400, 700, false, "where an unplugged display was"},
        {{0, 0}, 30, 20, true, "a window smaller than the grip"},
        {{2147483000, 2147483000}, 16384, 16384, false, "far out, no overflow"},
    };
    // In the last case only 647 is left up to the largest 32-bit integer, so adding the width of
    // 16384 in that type would overflow.
    for (const Case& c : cases)
        EXPECT_EQ(reachableOnDisplays(c.at, c.width, c.height, twoDisplays), c.reachable) << c.why;
    EXPECT_FALSE(reachableOnDisplays({0, 0}, 400, 700, {})) << "no display at all";
}

}  // namespace
}  // namespace engine
