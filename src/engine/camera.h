// A layered camera view: a group of N layers (1 in front) that scroll together to follow an
// object or a fixed point, with damping.
#pragma once

#include <vector>

#include "engine/display.h"

namespace engine {

class CameraView : public Group {
  public:
    CameraView(Stage& stage, int layers);
    const char* typeName() const override { return "group"; }

    int layerCount() const { return static_cast<int>(layers_.size()); }
    Group& layer(int n) const { return *layers_[n - 1]; }  // 1 = front
    void add(DisplayObject& object, int layer, bool atBack = false);

    // Damping d: each frame the view moves 1/d of the way to its target (4 = a quarter).
    void setDamping(float d) { damping_ = d; }
    void setFocus(DisplayObject* object);
    void setFocusPoint(Vec2 point);
    void track();  // start following the focus
    void stopTracking();
    bool tracking() const { return tracking_; }
    float scrollX() const;  // how far the view has scrolled horizontally
    void update();          // once a frame, from the game's frame listener
    void destroyView();

  private:
    std::vector<Group*> layers_;
    DisplayObject* focus_ = nullptr;
    Vec2 focusPoint_;
    bool hasPoint_ = false, tracking_ = false;
    float damping_ = 1;
};

}  // namespace engine
