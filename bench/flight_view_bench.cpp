// How the flight reads on the screen, over whole autoplay runs played in this process: in every
// frame of a flight, whether the rock's whole picture is on the screen, whether the course shows
// at least 270 units ahead of the rock's front edge from 900 units a second on, how far the rock
// moves on the screen in one frame, whether the ground reaches the screen's right edge, and
// whether anything the course places shows up on the screen. The goals are 0 for every count.
//
//     build/benchmarks --benchmark_filter=FlightView
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "engine/camera.h"
#include "flying_run.h"
#include "game/autoplay.h"
#include "game/run_model.h"
#include "game/run_probe.h"

namespace {

using bench::FlyingRun;

constexpr double kAhead = 270;
constexpr double kLeadFrom = 900;

struct Counts {
    double flightFrames = 0, rockOffScreen = 0, fastFrames = 0, leadShort = 0, groundShort = 0,
           placements = 0, placedOnScreen = 0, mostScreenStep = 0, leastAheadAtSpeed = 1e9;
};

// The run's camera view, wherever the scene keeps it.
const engine::CameraView* findCameraView(const engine::DisplayObject& object) {
    if (auto* view = dynamic_cast<const engine::CameraView*>(&object)) return view;
    if (auto* group = dynamic_cast<const engine::Group*>(&object)) {
        for (int i = 0; i < group->numChildren(); ++i) {
            if (const engine::CameraView* view = findCameraView(*group->child(i))) return view;
        }
    }
    return nullptr;
}

const engine::CameraView* cameraViewOf(engine::App& app) {
    const engine::Scene* scene = app.scenes().current();
    return scene ? findCameraView(scene->view()) : nullptr;
}

struct Seen {
    bool visible = false;
    float x = 0;
};

void BM_FlightView(benchmark::State& state) {
    const int runs = static_cast<int>(state.range(0));
    bench::FlyingRunOptions options;
    options.width = static_cast<int>(state.range(1));
    options.height = static_cast<int>(state.range(2));
    options.levels.power = state.range(3);
    options.levels.energy = options.levels.gravity = options.levels.bounce = options.levels.spore =
        options.levels.point = state.range(4);
    state.SetLabel(std::to_string(options.width) + "x" + std::to_string(options.height) +
                   " power " + std::to_string(state.range(3)) + " others " +
                   std::to_string(state.range(4)));
    FlyingRun game(false, {}, options);
    if (!game.ok()) {
        state.SkipWithError("the app did not start");
        return;
    }
    std::ostringstream lines;
    game::startAutoplay(game.app(), game.runs(), runs, lines);
    Counts c;
    std::map<const engine::DisplayObject*, Seen> seen;
    const game::RunProbe* lastRun = nullptr;
    double lastScreenX = 0, lastScreenY = 0;
    bool lastFlying = false;
    for (auto _ : state) {
        for (long frames = 0; !game.app().exitRequested() && frames < 5'000'000; ++frames) {
            game.app().runFrame();
            const game::RunProbe* run = game.runs().current();
            const engine::CameraView* view = cameraViewOf(game.app());
            if (run != lastRun) seen.clear();
            lastRun = run;
            const bool flying = run && run->rock() && view && run->model().state().isLaunched &&
                                !run->model().isOver();
            if (!flying) {
                lastFlying = false;
                continue;
            }
            const engine::Stage& stage = game.app().stage();
            const double left = stage.screenOriginX(), top = stage.screenOriginY();
            const double right = left + stage.visibleWidth(), bottom = top + stage.visibleHeight();
            const engine::Bounds rock = run->rock()->contentBounds();
            ++c.flightFrames;
            if (rock.xMin < left - 0.01 || rock.xMax > right + 0.01 || rock.yMin < top - 0.01 ||
                rock.yMax > bottom + 0.01)
                ++c.rockOffScreen;
            if (run->rockVelocity().x >= kLeadFrom) {
                ++c.fastFrames;
                c.leastAheadAtSpeed = std::min(c.leastAheadAtSpeed, right - rock.xMax);
                if (right - rock.xMax < kAhead - 0.01) ++c.leadShort;
            }
            const double sx = (rock.xMin + rock.xMax) / 2, sy = (rock.yMin + rock.yMax) / 2;
            if (lastFlying) {
                c.mostScreenStep =
                    std::max(c.mostScreenStep, std::hypot(sx - lastScreenX, sy - lastScreenY));
            }
            lastScreenX = sx;
            lastScreenY = sy;
            lastFlying = true;
            // The ground pieces are in the back layer, the course's objects in the middle one.
            double groundRight = -1e9;
            const engine::Group& back = view->layer(3);
            for (int i = 0; i < back.numChildren(); ++i)
                groundRight = std::max<double>(groundRight, back.child(i)->contentBounds().xMax);
            if (groundRight < right - 0.01) ++c.groundShort;
            const engine::Group& middle = view->layer(2);
            for (int i = 0; i < middle.numChildren(); ++i) {
                const engine::DisplayObject* o = middle.child(i);
                if (o->name().starts_with("launcher")) continue;
                Seen& before = seen[o];
                const bool placed =
                    o->visible() && (!before.visible || std::abs(o->x() - before.x) > 300);
                // Not the first sight of an entry in this run: it was parked before.
                if (placed && before.x != 0) {
                    ++c.placements;
                    if (o->contentBounds().xMin < right - 0.01) ++c.placedOnScreen;
                }
                before = {o->visible(), o->x()};
            }
        }
    }
    for (const auto& [name, value] : {std::pair{"flightFrames", c.flightFrames},
                                      {"rockOffScreen", c.rockOffScreen},
                                      {"fastFrames", c.fastFrames},
                                      {"leadShort", c.leadShort},
                                      {"leastAheadAtSpeed", c.leastAheadAtSpeed},
                                      {"mostScreenStep", c.mostScreenStep},
                                      {"groundShort", c.groundShort},
                                      {"placements", c.placements},
                                      {"placedOnScreen", c.placedOnScreen}})
        state.counters[name] = value;
}
// Runs, window width and height, power level, the other levels.
BENCHMARK(BM_FlightView)
    ->Args({200, 540, 960, 0, 0})
    ->Args({200, 540, 960, 100, 0})
    ->Args({200, 540, 960, 50, 50})
    ->Args({200, 1920, 1080, 100, 0})
    ->Args({200, 540, 1400, 100, 0})
    ->Args({200, 800, 960, 50, 50})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
