#include "engine/camera.h"

#include <algorithm>

#include "engine/stage.h"
#include "engine/timers.h"

namespace engine {

CameraView::CameraView(Stage& stage, FrameListeners& frames, int layers)
    : Group(stage), frames_(frames) {
    layers_.resize(static_cast<size_t>(std::max(layers, 1)));
    // Back to front: layer N first, layer 1 last, so that layer 1 is drawn in front.
    for (size_t n = layers_.size(); n >= 1; --n) layers_[n - 1] = newGroup();
    // A target removed while the view is idle must not be followed once it is freed.
    sweeper_ = stage.addSweeper([this] {
        if (focus_ && focus_->isRemoved()) focus_ = nullptr;
    });
}

CameraView::~CameraView() = default;

void CameraView::add(DisplayObject& object, int layer, bool atBack) {
    Group& into = this->layer(std::clamp(layer, 1, layerCount()));
    if (atBack)
        into.insert(0, &object);
    else
        into.insert(&object);
}

void CameraView::setFocus(DisplayObject* object) {
    focus_ = object;
    hasPoint_ = false;
}

void CameraView::setFocusPoint(Vec2 point) {
    focusPoint_ = point;
    hasPoint_ = true;
    focus_ = nullptr;
}

void CameraView::track() {
    if (frameListener_ || isRemoved()) return;
    frameListener_ = frames_.add([this] { update(); });
}

void CameraView::stopTracking() {
    frameListener_.reset();
}

std::optional<float> CameraView::scrollX() const {
    if (!moved_) return std::nullopt;
    return layers_.front()->x();
}

void CameraView::update() {
    if (isRemoved()) return;
    if (focus_ && focus_->isRemoved()) focus_ = nullptr;
    Vec2 target;
    if (hasPoint_)
        target = focusPoint_;
    else if (focus_)
        target = {focus_->x(), focus_->y()};
    else
        return;
    // The offset that puts the target at the centre of the content area, approached by
    // 1/damping of the remaining distance.
    const Vec2 wanted{Stage::kContentWidth / 2 - target.x, Stage::kContentHeight / 2 - target.y};
    const float d = std::max(damping_, 1.0f);
    offset_.x += (wanted.x - offset_.x) / d;
    offset_.y += (wanted.y - offset_.y) / d;
    for (Group* layer : layers_) layer->setPosition(offset_.x, offset_.y);
    moved_ = true;
}

namespace {
// How far `shown` must move to lie between `low` and `high`; 0 when it does.
float shiftInto(float shown, float low, float high) {
    if (shown < low) return low - shown;
    if (shown > high) return high - shown;
    return 0;
}
}  // namespace

void CameraView::keepXBetween(float x, float left, float right) {
    scrollBy({shiftInto(x + offset_.x, left, right), 0});
}

void CameraView::scrollBy(Vec2 by) {
    if (isRemoved() || (by.x == 0 && by.y == 0)) return;
    offset_.x += by.x;
    offset_.y += by.y;
    for (Group* layer : layers_) layer->setPosition(offset_.x, offset_.y);
    moved_ = true;
}

void CameraView::destroyView() {
    stopTracking();
    focus_ = nullptr;
    hasPoint_ = false;
    removeSelf();
}

}  // namespace engine
