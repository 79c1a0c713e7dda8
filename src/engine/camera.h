// A layered camera view: a group of N layers (1 in front) that scroll together to keep a target
// at the centre of the content area (270, 480), closing 1/damping of the remaining distance each
// frame once tracking has started. The target is an object's current position (read every frame)
// or a fixed point, both in the layers' coordinates.
#pragma once

#include <optional>
#include <vector>

#include "engine/display.h"
#include "engine/timers.h"

namespace engine {

class CameraView : public Group {
  public:
    // Made inside a group: parent.add<CameraView>(app.frameListeners(), 8).
    CameraView(Stage& stage, FrameListeners& frames, int layers);
    ~CameraView() override;
    const char* typeName() const override { return "group"; }

    int layerCount() const { return static_cast<int>(layers_.size()); }
    Group& layer(int n) const { return *layers_[n - 1]; }  // 1 = front
    // Moves the object into layer n, in front of its other objects or at its back.
    void add(DisplayObject& object, int layer, bool atBack = false);

    // Each frame the view closes 1/d of the distance to its target (4: a quarter; below 1
    // counts as 1).
    void setDamping(float d) { damping_ = d; }
    float damping() const { return damping_; }
    // Follows the object; once it is removed the view stops following it.
    void setFocus(DisplayObject* object);
    void setFocusPoint(Vec2 point);  // follow a fixed point; following an object stops
    // Starts following the target every frame; starting twice has no further effect.
    void track();
    void stopTracking();
    bool tracking() const { return static_cast<bool>(frameListener_); }
    // The front layer's x offset; nothing until the view has moved at least once.
    std::optional<float> scrollX() const;
    Vec2 offset() const { return offset_; }
    // One frame of following: called by the view's own frame listener while tracking.
    void update();
    // Shifts the view across by the least that shows the layers' x `x` between the screen's x
    // `left` and `right`; nothing when it is shown there already.
    void keepXBetween(float x, float left, float right);
    // Moves the view by `by` at once.
    void scrollBy(Vec2 by);
    // Stops tracking and removes the view with everything in it.
    void destroyView();

  private:
    FrameListeners& frames_;
    std::vector<Group*> layers_;
    DisplayObject* focus_ = nullptr;
    Vec2 focusPoint_;
    bool hasPoint_ = false, moved_ = false;
    Subscription frameListener_;
    Subscription sweeper_;
    float damping_ = 1;
    Vec2 offset_;
};

}  // namespace engine
