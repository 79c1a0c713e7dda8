#include "game/run_camera.h"

#include <utility>

#include "engine/app.h"
#include "engine/camera.h"
#include "game/rock.h"
#include "game/run_model.h"

namespace game {

RunCamera::RunCamera(engine::App& app, engine::CameraView& view, RunModel& run, const Rock& rock)
    : view_(view),
      run_(run),
      rock_(rock),
      area_{app.stage().screenOriginX(), app.stage().screenOriginY(),
            app.stage().screenOriginX() + app.stage().visibleWidth(),
            app.stage().screenOriginY() + app.stage().visibleHeight(), false} {
    afterPhysics_ = app.afterPhysicsListeners().add([this] { step(); });
}

void RunCamera::follow() {
    if (rock_.x() > kContentWidth / 2 || rock_.velocity().x >= kLeadSpeed)
        run_.state().cameraFollowing = true;
}

bool RunCamera::scrolling() const {
    return view_.scrollX().has_value();
}

double RunCamera::visibleRightX() const {
    return area_.xMax - view_.offset().x;
}

void RunCamera::step() {
    const RunState& s = run_.state();
    const float x = rock_.x();
    const std::optional<float> lastX = std::exchange(lastX_, x);
    if (!s.isLaunched || view_.isRemoved()) return;
    // The frame that carries the rock past the middle is the first the view follows in.
    follow();
    if (s.cameraFollowing) {
        // The target is the point the view puts at the middle of the content area: ahead of the
        // rock by as much as the rock should stand left of the middle.
        const engine::Vec2 v = rock_.velocity();
        const double lead = kContentWidth / 2 - wantedRockScreenX(v.x, area_.xMin);
        // Fast, the view is carried along with the rock before it closes in, so that the
        // smoothing works on where the rock stands on the screen and does not trail it.
        if (lastX) view_.scrollBy({static_cast<float>(-leadShare(v.x) * (x - *lastX)), 0});
        const double low = kContentHeight / 2;
        view_.setDamping(static_cast<float>(cameraSmoothing(v.x)));
        view_.setFocusPoint(
            {static_cast<float>(x + lead), rock_.y() > low ? static_cast<float>(low) : rock_.y()});
        view_.update();
    }
    keepRockOnScreen();
}

// The smoothing alone may lag behind a sudden throw, or a turning picture poke out at the
// bottom: the view is then shifted by the least that shows the rock's whole picture.
void RunCamera::keepRockOnScreen() {
    const engine::Bounds b = rock_.sprite().contentBounds();
    if (b.empty) return;
    auto into = [](float low, float high, float min, float max) {
        if (low < min) return min - low;
        if (high > max) return max - high;
        return 0.0f;
    };
    view_.scrollBy({into(b.xMin, b.xMax, area_.xMin, area_.xMax),
                    into(b.yMin, b.yMax, area_.yMin, area_.yMax)});
}

}  // namespace game
