// The course and the records of finished runs, through the real executable: where the first
// object of each kind appears, mud pushed off a mushroom, what the records hold afterwards, and
// bad records on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "e2e/game_e2e.h"

namespace {

using namespace e2e::game;
using e2e::RunResult;
using e2e::Sandbox;
using nlohmann::json;

std::optional<int> firstFrameBeyond(const RunResult& result, double distance) {
    for (const json& line : result.trace) {
        if (line.value("runDistance", 0.0) > distance) return line.value("frame", -1);
    }
    return std::nullopt;
}

TEST(GameCourse, TheFirstOfEachKindAppearsAtItsDistance) {
    Sandbox sandbox;
    const std::string script = longFlight(sandbox);
    ASSERT_FALSE(script.empty());
    auto flight = sandbox.run(gameRun(script, 700));
    ASSERT_EQ(flight.status, 0) << flight.err;

    struct Kind {
        const char* name;
        double spacing;
        double ahead;  // x ahead of the screen, when it is fixed
        int count;     // entries shown at once
    };
    const Kind kinds[] = {{"poolMud", 60, 540, 1},
                          {"poolCloud", 150, -1, 3},
                          {"poolPowerUp", 450, -1, 1},
                          {"poolMushroom", 500, 4 * 540, 1},
                          {"poolLeafPoint", 550, -1, 1}};
    auto options = gameRun(script, 700);
    std::vector<std::pair<const Kind*, int>> beyond;
    for (const Kind& kind : kinds) {
        auto frame = firstFrameBeyond(flight, kind.spacing);
        ASSERT_TRUE(frame) << kind.name << ": the flight never got that far";
        beyond.emplace_back(&kind, *frame);
        for (int f = *frame - 1; f <= *frame + 3; ++f) options.dumps.push_back(f);
    }
    auto result = sandbox.run(options);
    ASSERT_EQ(result.status, 0) << result.err;

    for (auto [kind, frame] : beyond) {
        // Nothing of the kind shows before; the spawner's next tick (every 50 ms, so within two
        // frames) shows the first entries.
        auto shown = [&](int f) {
            int n = 0;
            for (const json* o : allNamed(result.dump(f), kind->name))
                n += o->value("visible", false);
            return n;
        };
        EXPECT_EQ(shown(frame - 1), 0) << kind->name;
        int appeared = 0;
        for (int f = frame; f <= frame + 3 && !appeared; ++f) {
            if (shown(f) > 0) appeared = f;
        }
        ASSERT_GT(appeared, 0) << kind->name;
        EXPECT_LE(appeared, frame + 2) << kind->name;
        EXPECT_EQ(shown(appeared), kind->count) << kind->name;
        // Placed when the distance of the last score update was beyond the spacing.
        EXPECT_GT(traceAt(result, appeared - 1).value("runDistance", 0.0), kind->spacing);
        if (kind->ahead > 0) {
            // Counted from beyond the screen's right edge (540) as the frame before left it, by
            // as far as the view can move in a frame (240 for the rock, 100 for the lead).
            const json* first = allNamed(result.dump(appeared), kind->name).front();
            const double edge = 540 - traceAt(result, appeared - 1).value("viewX", 0.0);
            EXPECT_NEAR(first->value("x", 0.0), edge + 340 + kind->ahead, 0.01) << kind->name;
        }
    }
}

// Distance from p to the segment from a to b.
double distanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    const double t =
        length2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length2, 0.0, 1.0) : 0;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

TEST(GameCourse, AtTopSpeedTheGroundAndThePickUpsKeepUp) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    ASSERT_TRUE(writeRecord(sandbox, {{"bounce", 0}, {"power", 100}}, "u"));
    const std::string script = longFlight(sandbox);
    ASSERT_FALSE(script.empty());
    auto options = gameRun(script, 600);
    options.seed = 3;  // flies straight through two pick-ups at speed
    auto probe = sandbox.run(options);
    ASSERT_EQ(probe.status, 0) << probe.err;

    // The frames flown above twice the old top speed of 1,800 units a second.
    double fastest = 0;
    std::vector<int> fastFrames;
    for (const json& line : probe.trace) {
        const double speed = std::hypot(line.value("rockVX", 0.0), line.value("rockVY", 0.0));
        fastest = std::max(fastest, speed);
        const int frame = line.value("frame", 0);
        if (speed > 3600 && fastFrames.size() < 40) {
            fastFrames.push_back(frame);
            options.dumps.insert(options.dumps.end(), {frame - 1, frame, frame + 1});
        }
    }
    EXPECT_GT(fastest, 5000);
    ASSERT_FALSE(fastFrames.empty());
    auto result = sandbox.run(options);
    ASSERT_EQ(result.status, 0) << result.err;

    int passedThrough = 0;
    for (const int frame : fastFrames) {
        const json& before = result.dump(frame - 1);
        const json& now = result.dump(frame);
        ASSERT_TRUE(now.contains("stage")) << frame;
        // No gap: the ground strips cover the screen from edge to edge.
        const double left = now["stage"].value("screenOriginX", 0.0);
        const double right = left + now["stage"].value("visibleWidth", 0.0);
        std::vector<std::pair<double, double>> spans;
        for (const json* o : e2e::allObjects(now)) {
            if (o->value("frame", "") == "ground_0" && o->value("visible", false)) {
                spans.emplace_back((*o)["bounds"][0].get<double>(),
                                   (*o)["bounds"][2].get<double>());
            }
        }
        std::sort(spans.begin(), spans.end());
        double covered = left;
        for (auto [from, to] : spans) {
            if (from <= covered) covered = std::max(covered, to);
        }
        EXPECT_GE(covered, right) << "a gap in the ground at frame " << frame;

        // A pick-up the rock flew straight through in this frame is collected (hidden) by the end
        // of the next: a contact that starts in a frame's last substep is reported in the next.
        const json& a = traceAt(result, frame - 1);
        const json& b = traceAt(result, frame);
        for (const char* kind : {"poolPowerUp", "poolLeafPoint"}) {
            const auto was = allNamed(before, kind);
            const auto is = allNamed(result.dump(frame + 1), kind);
            for (size_t k = 0; k < was.size() && k < is.size(); ++k) {
                if (!was[k]->value("visible", false)) continue;
                const double d = distanceToSegment(was[k]->value("x", 0.0), was[k]->value("y", 0.0),
                                                   a.value("rockX", 0.0), a.value("rockY", 0.0),
                                                   b.value("rockX", 0.0), b.value("rockY", 0.0));
                if (d > 30) continue;
                ++passedThrough;
                const bool sameSpot = is[k]->value("x", 0.0) == was[k]->value("x", 0.0) &&
                                      is[k]->value("y", 0.0) == was[k]->value("y", 0.0);
                EXPECT_FALSE(is[k]->value("visible", false) && sameSpot)
                    << kind << " " << k << " missed at frame " << frame << " at "
                    << was[k]->value("x", 0.0) << "," << was[k]->value("y", 0.0) << " rock "
                    << a.value("rockX", 0.0) << "," << a.value("rockY", 0.0) << " -> "
                    << b.value("rockX", 0.0) << "," << b.value("rockY", 0.0) << " v "
                    << b.value("rockVX", 0.0) << "," << b.value("rockVY", 0.0) << " d " << d;
            }
        }
    }
    EXPECT_GT(passedThrough, 0) << "the flight no longer meets a pick-up at speed";
}

// A mushroom left alone for half a second falls asleep in the physics world, which then tests
// no contact between it and a mud patch set down on it: the mud must still be pushed off.
TEST(GameCourse, MudSetDownOnAMushroomAtRestIsPushedOff) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    // A flight at full power 20 degrees up, without the booster: slow enough that a mushroom,
    // placed four screens ahead, rests a second before the rock brings mud down onto it.
    auto aiming = sandbox.run(gameRun(aimTo(-20), 90));
    const std::optional<int> full = frameWithMarker(aiming, 171, 40);
    ASSERT_TRUE(full);
    const std::string script = aimTo(-20) + releaseAimed(-20, *full + 1);
    auto probe = sandbox.run(gameRun(script, 900));
    const std::optional<int> over = firstFrame(probe, "isRunOver");
    ASSERT_TRUE(over);
    auto options = gameRun(script, *over);
    for (int frame = *full; frame <= *over; ++frame) options.dumps.push_back(frame);
    auto result = sandbox.run(options);
    ASSERT_EQ(result.status, 0) << result.err;

    struct Seen {
        double x = 0;
        int since = 0;  // the first frame it stood there, shown
    };
    std::vector<Seen> mushrooms;
    int atRest = 0;
    // Where a mud patch lay on a mushroom in the frame before (mud x, mushroom x), if one did.
    std::pair<double, double> overlapBefore{NAN, NAN};
    for (const int frame : options.dumps) {
        const json& dump = result.dump(frame);
        const auto muds = allNamed(dump, "poolMud");
        const auto shrooms = allNamed(dump, "poolMushroom");
        ASSERT_FALSE(shrooms.empty()) << frame;
        mushrooms.resize(shrooms.size());
        for (size_t k = 0; k < shrooms.size(); ++k) {
            const double x = shrooms[k]->value("x", 0.0);
            if (x != mushrooms[k].x) mushrooms[k] = {x, frame};
        }
        std::pair<double, double> overlap{NAN, NAN};
        for (const json* mud : muds) {
            if (!mud->value("visible", false)) continue;
            for (size_t k = 0; k < shrooms.size(); ++k) {
                if (!shrooms[k]->value("visible", false)) continue;
                const auto& a = (*mud)["bounds"];
                const auto& b = (*shrooms[k])["bounds"];
                if (a[0].get<double>() < b[2].get<double>() &&
                    b[0].get<double>() < a[2].get<double>()) {
                    overlap = {mud->value("x", 0.0), mushrooms[k].x};
                    // Still for more than half a second: asleep.
                    if (frame - mushrooms[k].since > 15) ++atRest;
                }
            }
        }
        // Set down in one frame, pushed apart in the next.
        EXPECT_FALSE(overlap == overlapBefore)
            << "mud at " << overlap.first << " still on the mushroom at " << overlap.second
            << " in frame " << frame;
        overlapBefore = overlap;
    }
    EXPECT_GT(atRest, 0) << "the flight no longer sets mud down on a mushroom at rest";
}

// Seed 16 collects power-ups within three runs (with every level at 0; levels change the runs).
TEST(GameRecords, HoldTheCreditedPowerUpsAndTheNewBest) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    ASSERT_TRUE(writeRecord(sandbox,
                            {{"bounce", 0},
                             {"energy", 0},
                             {"gravity", 0},
                             {"point", 0},
                             {"power", 0},
                             {"spore", 0},
                             {"powerUpLeft", 4}},
                            "u"));
    ASSERT_TRUE(writeRecord(sandbox, {{"highScoreX", 100}, {"highScoreY", 12.5}}, "a"));
    auto result = sandbox.run(autoplay(3, 16));
    ASSERT_EQ(result.status, 0) << result.err;
    auto lines = runLines(result);
    ASSERT_EQ(lines.size(), 3u) << result.out;
    int powerUps = 0;
    int64_t best = 100;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].run, static_cast<int>(i) + 1);
        powerUps += lines[i].powerUps;
        best = std::max(best, lines[i].score);
    }
    EXPECT_GT(powerUps, 0);
    auto u = readRecord(sandbox, "u");
    ASSERT_TRUE(u);
    EXPECT_EQ((*u)["powerUpLeft"], 4 + powerUps);
    EXPECT_EQ((*u)["bounce"], 0);
    auto a = readRecord(sandbox, "a");
    ASSERT_TRUE(a);
    EXPECT_EQ((*a)["highScoreX"], best);
    EXPECT_GT((*a)["highScoreY"].get<double>(), 12.5);
}

TEST(GameRecords, DamagedOrForeignRecordsGiveTheDefaultsAndTheRunGoesOn) {
    for (const char* content : {"garbage that is not base64", "", "QUJDREVGR0hJSktMTU5PUA=="}) {
        Sandbox sandbox;
        sandbox.writeSettings(baseSettings());
        std::ofstream(sandbox.dataDir() / "u") << content;
        std::ofstream(sandbox.dataDir() / "a") << content;
        auto result = sandbox.run(autoplay(1, 2));
        ASSERT_EQ(result.status, 0) << result.err;
        auto lines = runLines(result);
        ASSERT_EQ(lines.size(), 1u) << result.out;
        auto u = readRecord(sandbox, "u");
        ASSERT_TRUE(u) << content;
        EXPECT_EQ((*u)["bounce"], 0);
        EXPECT_EQ((*u)["powerUpLeft"], lines[0].powerUps);
        auto a = readRecord(sandbox, "a");
        ASSERT_TRUE(a);
        EXPECT_EQ((*a)["highScoreX"], lines[0].score);
    }
}

TEST(GameRecords, FarBeyondLevelsNeverGiveNaNOrAHang) {
    const std::vector<json> levels = {
        {{"bounce", 0}, {"gravity", 300}},
        {{"bounce", 0}, {"energy", 250}},
        {{"bounce", 0}, {"spore", 600}},
        {{"bounce", 10000},
         {"energy", 10000},
         {"gravity", 10000},
         {"point", 10000},
         {"power", 10000},
         {"spore", 10000}},
    };
    for (const json& record : levels) {
        Sandbox sandbox;
        sandbox.writeSettings(baseSettings());
        ASSERT_TRUE(writeRecord(sandbox, record, "u"));
        const std::string script = releaseAt(40) + touchAt(42, "began", 270, 400, 1);
        auto result = sandbox.run(gameRun(script, 900));
        ASSERT_EQ(result.status, 0) << record << result.err;
        ASSERT_EQ(result.trace.size(), 900u) << record;
        for (const json& line : result.trace) {
            for (const char* key : {"rockX", "rockY", "rockVX", "rockVY", "score", "gauge"}) {
                ASSERT_TRUE(line[key].is_number()) << key << " " << record;  // NaN dumps as null
            }
        }
    }
}

}  // namespace
