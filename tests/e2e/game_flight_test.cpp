// The flight at speed through the real executable: the bound on the climb, and the view that
// keeps the whole rock on the screen and shows what lies ahead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/game_e2e.h"
#include "e2e/picture.h"

namespace {

using namespace e2e::game;
using e2e::findByName;
using e2e::RunOptions;
using e2e::RunResult;
using e2e::Sandbox;
using nlohmann::json;

constexpr double kClimbBound = 1400, kThrowClimbBound = 350;
constexpr double kContentWidth = 540;

json levels(int power, int energy = 0) {
    return {{"bounce", 0},    {"energy", energy}, {"gravity", 0},    {"point", 0},
            {"power", power}, {"spore", 0},       {"powerUpLeft", 0}};
}

// What the climb bound saw in the flights of a trace (frames that began clear of the launcher).
struct Climbs {
    double fastestUp = 0;
    int atTheBound = 0;  // frames climbing at the bound while faster than 5,000 to the right
    double fastestX = 0;
    int throws = 0, throwAtTheBound = 0;
};

// Checks every frame against the bounds: no climb beyond kClimbBound, and none beyond
// kThrowClimbBound from a mushroom's hit (which the rock's sequence shows; the throw's force
// acts in the next frame) until the rock falls again.
Climbs checkClimbs(const RunResult& result) {
    Climbs c;
    bool clear = false;  // of the launcher, where the frame began
    int thrownAt = -1;   // the frame a mushroom's hit showed, until its climb is over
    std::string sequenceBefore;
    for (const json& line : result.trace) {
        const bool began = std::exchange(clear, std::hypot(line.value("rockX", 0.0) - 150,
                                                           line.value("rockY", 0.0) - 785) > 300);
        if (line.value("scene", "") != "sceneGame" || !line.value("isLaunched", false) ||
            line.value("isRunOver", false) || !began) {
            thrownAt = -1;
            sequenceBefore.clear();
            continue;
        }
        const double vx = line.value("rockVX", 0.0), vy = line.value("rockVY", 0.0);
        const int frame = line.value("frame", 0);
        EXPECT_GE(vy, -kClimbBound - 0.01) << "frame " << frame;
        c.fastestUp = std::max(c.fastestUp, -vy);
        c.fastestX = std::max(c.fastestX, vx);
        // Gravity takes a little off after the substep that met the bound.
        if (vy < -kClimbBound + 15 && vx > 5000) ++c.atTheBound;
        const std::string sequence = line.value("rockSequence", "");
        if (sequence == "onMushroom" && sequenceBefore != sequence) {
            thrownAt = frame;
            ++c.throws;
        }
        sequenceBefore = sequence;
        if (thrownAt >= 0 && frame > thrownAt + 1 && vy >= 0) thrownAt = -1;
        if (thrownAt >= 0 && frame > thrownAt) {
            EXPECT_GE(vy, -kThrowClimbBound - 0.01) << "frame " << frame;
            if (vy < -kThrowClimbBound + 15) ++c.throwAtTheBound;
        }
    }
    return c;
}

// A launch at power 100 leaves the stem at the substeps' top speed, 20 degrees up: the climb is
// held at the bound once the rock is off the launcher, while the horizontal speed stays what the
// launch gave. At power 0 the steepest launches climb as they left (up to 1,348 units a second),
// and the mushrooms met throw the rock up at their own, lower bound.
TEST(GameFlight, TheClimbIsBoundedAndTheHorizontalSpeedIsNot) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    ASSERT_TRUE(writeRecord(sandbox, levels(100), "u"));
    const std::string script = longFlight(sandbox);
    ASSERT_FALSE(script.empty());
    auto result = sandbox.run(gameRun(script, 600));
    ASSERT_EQ(result.status, 0) << result.err;
    const Climbs fast = checkClimbs(result);
    EXPECT_GT(fast.fastestX, 6500);
    EXPECT_GT(fast.atTheBound, 0) << "no frame climbed at the bound at speed";

    Sandbox level0;
    level0.writeSettings(baseSettings());
    ASSERT_TRUE(writeRecord(level0, levels(0), "u"));
    RunOptions options = autoplay(30, 1);
    options.trace = true;
    auto played = level0.run(options);
    ASSERT_EQ(played.status, 0) << played.err;
    const Climbs slow = checkClimbs(played);
    EXPECT_GT(slow.fastestUp, 1000) << "a steep launch at power 0 was cut";
    EXPECT_GT(slow.throws, 0) << "the flights met no mushroom";
    EXPECT_GT(slow.throwAtTheBound, 0) << "no throw climbed at its bound";
}

struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
};

Box boundsOf(const json& object) {
    const auto& b = object["bounds"];
    return {b[0].get<double>(), b[1].get<double>(), b[2].get<double>(), b[3].get<double>()};
}

Box screenOf(const json& dump) {
    const json& stage = dump.value("stage", json::object());
    const double left = stage.value("screenOriginX", 0.0), top = stage.value("screenOriginY", 0.0);
    return {left, top, left + stage.value("visibleWidth", 0.0),
            top + stage.value("visibleHeight", 0.0)};
}

// A flight at power 100, 20 degrees up with the booster held, on screens of three shapes, frame
// by frame from its launch: the rock's whole picture is on the screen, climbing, falling and at
// the top speed; from 900 units a second on at least 270 units of course show ahead of it; the
// rock moves on the screen by no more than a smoothing step a frame; the ground reaches the
// screen's right edge; and whatever the course places appears beyond that edge.
TEST(GameFlight, TheViewKeepsTheWholeRockOnTheScreenAndLeadsAtSpeed) {
    for (const char* window : {"540x960", "1920x1080", "600x1400"}) {
        SCOPED_TRACE(window);
        Sandbox sandbox;
        sandbox.writeSettings(baseSettings());
        ASSERT_TRUE(writeRecord(sandbox, levels(100), "u"));
        const std::string script = longFlight(sandbox);
        ASSERT_FALSE(script.empty());
        auto options = gameRun(script, 260);
        options.window = window;
        auto probe = sandbox.run(options);
        ASSERT_EQ(probe.status, 0) << probe.err;
        const std::optional<int> launch = firstFrame(probe, "isLaunched");
        ASSERT_TRUE(launch);
        for (int frame = *launch; frame < 260; ++frame) options.dumps.push_back(frame);
        auto result = sandbox.run(options);
        ASSERT_EQ(result.status, 0) << result.err;

        double fastest = 0, fastestUp = 0, fastestDown = 0;
        int placements = 0;
        std::map<std::string, std::vector<double>> placedBefore;
        std::optional<double> lastScreenX;
        for (const int frame : options.dumps) {
            const json& dump = result.dump(frame);
            const json& line = traceAt(result, frame);
            if (line.value("isRunOver", false)) break;
            const json* rockObject = findByName(dump, "stone");
            ASSERT_TRUE(rockObject) << frame;
            const Box rock = boundsOf(*rockObject), screen = screenOf(dump);
            EXPECT_GE(rock.left, screen.left - 0.01) << "frame " << frame;
            EXPECT_LE(rock.right, screen.right + 0.01) << "frame " << frame;
            EXPECT_GE(rock.top, screen.top - 0.01) << "frame " << frame;
            EXPECT_LE(rock.bottom, screen.bottom + 0.01) << "frame " << frame;
            const double vx = line.value("rockVX", 0.0), vy = line.value("rockVY", 0.0);
            fastest = std::max(fastest, vx);
            fastestUp = std::max(fastestUp, -vy);
            fastestDown = std::max(fastestDown, vy);
            if (vx >= 900) {
                EXPECT_GE(screen.right - rock.right, 270 - 0.01) << "frame " << frame;
            }
            // The view carries the rock along and closes in by at most half the lead a frame.
            const double screenX = (rock.left + rock.right) / 2;
            if (lastScreenX) {
                EXPECT_LE(std::abs(screenX - *lastScreenX), 110) << "frame " << frame;
            }
            lastScreenX = screenX;

            double groundRight = -1e9;
            for (const json* o : e2e::allObjects(dump)) {
                if (o->value("frame", "") == "ground_0") {
                    groundRight = std::max(groundRight, boundsOf(*o).right);
                }
            }
            EXPECT_GE(groundRight, screen.right)
                << "the ground ends on the screen, frame " << frame;

            for (const char* kind :
                 {"poolMud", "poolMushroom", "poolCloud", "poolPowerUp", "poolLeafPoint"}) {
                std::vector<double>& was = placedBefore[kind];
                const auto now = allNamed(dump, kind);
                for (size_t k = 0; k < now.size(); ++k) {
                    const double x = now[k]->value("x", 0.0);
                    const bool moved = k < was.size() && std::abs(x - was[k]) > 300;
                    if (moved && now[k]->value("visible", false)) {
                        ++placements;
                        EXPECT_GE(boundsOf(*now[k]).left, screen.right)
                            << kind << " " << k << " placed on the screen, frame " << frame;
                    }
                }
                was.clear();
                for (const json* o : now) was.push_back(o->value("x", 0.0));
            }
        }
        EXPECT_GT(fastest, 6500);
        EXPECT_GT(fastestUp, kClimbBound - 15);
        EXPECT_GT(fastestDown, 400);
        EXPECT_GT(placements, 10);
    }
}

// A flat launch at power 100 leaves at the physics' top speed, 7,200 units a second, and keeps
// it with the booster held: the leaf points and power-ups in its path are collected at that
// speed (seed 1 places several there).
TEST(GameFlight, PickUpsInThePathAreCollectedAtTheTopHorizontalSpeed) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    ASSERT_TRUE(writeRecord(sandbox, levels(100), "u"));
    auto aiming = sandbox.run(gameRun({}, 90));
    const std::optional<int> full = frameWithMarker(aiming, 171, 40);
    ASSERT_TRUE(full);
    const std::string script = releaseAt(*full + 1) + touchAt(*full + 3, "began", 270, 400, 1);
    auto result = sandbox.run(gameRun(script, 400));
    ASSERT_EQ(result.status, 0) << result.err;
    int collected = 0;
    const json* before = nullptr;
    for (const json& line : result.trace) {
        if (before && before->value("rockVX", 0.0) >= 7000 && line.value("rockVX", 0.0) >= 7000) {
            collected += line.value("powerUpsCollected", 0) > before->value("powerUpsCollected", 0);
            collected += line.value("leafPointBonus", 0.0) > before->value("leafPointBonus", 0.0);
        }
        before = &line;
    }
    EXPECT_GE(collected, 2) << "pick-ups collected above 7,000 units a second";
}

// Screenshots of a flight low over the ground, on screens of two widths: the front strip of
// the ground covers the screen's bottom row from edge to edge (soil, not the background's
// meadow showing under it).
TEST(GameFlight, TheGroundCoversTheBottomOfTheScreenInFlight) {
    for (const char* window : {"540x960", "1000x960"}) {
        SCOPED_TRACE(window);
        Sandbox sandbox;
        sandbox.writeSettings(baseSettings());
        auto options = gameRun(releaseAt(40), 400);
        options.window = window;
        auto probe = sandbox.run(options);
        ASSERT_EQ(probe.status, 0) << probe.err;
        // Frames rolling on the ground far from the start, the view at its starting height.
        for (const json& line : probe.trace) {
            if (line.value("rockX", 0.0) > 2000 && std::abs(line.value("viewY", 1.0)) < 0.5 &&
                options.screenshots.size() < 3) {
                options.screenshots.push_back(line.value("frame", 0));
            }
        }
        ASSERT_FALSE(options.screenshots.empty()) << "the flight never rolled far";
        auto result = sandbox.run(options);
        ASSERT_EQ(result.status, 0) << result.err;
        for (const auto& [frame, path] : result.shots) {
            const e2e::Picture shot(path);
            ASSERT_TRUE(shot.surface) << path;
            int green = 0;
            for (int x = 0; x < shot.width(); ++x) {
                const SDL_Color c = shot.at(x, shot.height() - 1);
                green += c.g > c.r;
            }
            EXPECT_EQ(green, 0) << "green in the bottom row of frame " << frame;
        }
    }
}

// The ground's pictures repeat every half piece width, which on the screen is half the window's
// width: where the pieces join without a step or a cut, the ground's band (from the front strip's
// grass down to its soil) is the same in the screen's left and right halves, to a pixel of the
// renderer's rounding, wherever nothing else covers it. Screenshots of a flight at three widths:
// one with the start piece meeting the first segment in the left half, then every 15th frame of
// segments meeting segments along the course.
TEST(GameFlight, TheGroundsPiecesJoinWithoutAStep) {
    for (const char* window : {"540x960", "1080x960", "1920x1080"}) {
        SCOPED_TRACE(window);
        Sandbox sandbox;
        sandbox.writeSettings(baseSettings());
        // A slow flight, 10 degrees up at 40 % of the bar, that the view follows at its own pace.
        auto aiming = sandbox.run(gameRun(aimTo(-10), 90));
        const std::optional<int> weak = frameWithMarker(aiming, 68.4, 40);
        ASSERT_TRUE(weak);
        auto options = gameRun(aimTo(-10) + releaseAimed(-10, *weak + 1), 500);
        options.window = window;
        options.dumps.push_back(1);
        auto probe = sandbox.run(options);
        ASSERT_EQ(probe.status, 0) << probe.err;
        const json& stage = probe.dump(1).value("stage", json::object());
        const double visible = stage.value("visibleWidth", 0.0);
        const double left = stage.value("screenOriginX", 0.0);
        ASSERT_GT(visible, 0);
        // Where the start meets the first segment (x: half the piece width) on the screen.
        const auto startJoint = [&](const json& line) {
            return visible / 2 + line.value("viewX", 0.0) - left;
        };
        // The last frame with the start's joint in the left half and the rock clear of it, then
        // every 15th frame farther along the course.
        options.dumps.clear();
        std::optional<int> atTheStart;
        std::vector<int> along;
        for (const json& line : probe.trace) {
            if (!line.value("isLaunched", false) || line.value("isRunOver", false) ||
                std::abs(line.value("viewY", 1.0)) > 0.5) {
                continue;
            }
            const int frame = line.value("frame", 0);
            const double joint = startJoint(line);
            // The rock covers neither the joint nor its place in the other half.
            const double rock = line.value("rockX", 0.0) + line.value("viewX", 0.0) - left;
            if (joint > 0.1 * visible && joint < 0.4 * visible && std::abs(rock - joint) > 100 &&
                std::abs(rock - joint - visible / 2) > 100) {
                atTheStart = frame;
            } else if (joint < 0 && frame % 15 == 0) {
                along.push_back(frame);
            }
        }
        ASSERT_TRUE(atTheStart && along.size() >= 4) << "the flight did not show every joint";
        options.screenshots = along;
        options.screenshots.insert(options.screenshots.begin(), *atTheStart);
        options.dumps = options.screenshots;
        int wellCompared = 0;  // frames along the course with a third of the band compared
        auto result = sandbox.run(options);
        ASSERT_EQ(result.status, 0) << result.err;
        for (const auto& [frame, path] : result.shots) {
            const e2e::Picture shot(path);
            ASSERT_TRUE(shot.surface) << path;
            const double scale = shot.width() / visible;
            const int half = shot.width() / 2;
            // The columns in which the launcher, the rock or a course object reaches into the band
            // (from y 900 to 958, below), in either half.
            std::vector<bool> covered(half, false);
            const json& dump = result.dump(frame);
            for (const char* name : {"launcherRoot", "launcherStem", "stone", "poolMud",
                                     "poolMushroom", "poolPowerUp", "poolLeafPoint"}) {
                for (const json* o : allNamed(dump, name)) {
                    if (!o->value("visible", true)) continue;
                    const Box b = boundsOf(*o);
                    if (b.bottom < 900 || b.top > 958) continue;
                    const int from = static_cast<int>((b.left - left) * scale) - 2;
                    const int to = static_cast<int>((b.right - left) * scale) + 2;
                    for (int x = std::max(from, 0); x <= to && x < 2 * half; ++x) {
                        covered[x % half] = true;
                    }
                }
            }
            const json& line = traceAt(result, frame);
            const int joint = static_cast<int>(startJoint(line) * scale);
            if (frame == *atTheStart) {
                ASSERT_TRUE(joint >= 2 && joint + 2 < half && !covered[joint - 2] &&
                            !covered[joint + 2])
                    << "the start's joint at column " << joint << " is not compared";
            }
            // The band from y 900 (the front strip's grass line) to 958 of the screen's 960. A
            // pixel matches when one of its other half's neighbours does, a pixel up or down and
            // as far sideways as one of the picture's own pixels is wide: the renderer rounds
            // where a stretched picture that crosses the screen's edge starts.
            const int reach = static_cast<int>(std::ceil(shot.width() / kContentWidth));
            const int top = static_cast<int>(900 * scale), bottom = static_cast<int>(958 * scale);
            int differing = 0, compared = 0, worstColumn = -1;
            for (int x = reach; x + reach < half; ++x) {
                if (covered[x]) continue;
                for (int y = top; y < bottom; ++y) {
                    ++compared;
                    int nearest = 255;
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -reach; dx <= reach; ++dx) {
                            const SDL_Color a = shot.at(x, y);
                            const SDL_Color b = shot.at(x + half + dx, y + dy);
                            const int d = std::max(
                                {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                            nearest = std::min(nearest, d);
                        }
                    }
                    if (nearest > 24) {
                        ++differing;
                        worstColumn = x;
                    }
                }
            }
            if (frame == *atTheStart) {
                EXPECT_GT(compared, (bottom - top) * half / 3) << "frame " << frame;
            } else if (compared > (bottom - top) * half / 3) {
                ++wellCompared;
            }
            EXPECT_EQ(differing, 0) << "frame " << frame << ": the halves differ, e.g. at column "
                                    << worstColumn << " and " << worstColumn + half;
        }
        EXPECT_GE(wellCompared, 2) << "too little of the ground was left uncovered";
    }
}

}  // namespace
