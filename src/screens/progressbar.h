// A value between 0 and 1 as a bar of three segments, red, yellow and green, that fill one after
// the other from the left. The bar is a group whose origin is the bar's left end.
#pragma once

#include "engine/display.h"

namespace screens {

class ProgressBar : public engine::Group {
  public:
    // Where each segment starts and how much of the bar it covers.
    static constexpr double kRedShare = 0.4, kYellowShare = 0.4, kGreenShare = 0.2;

    // A new bar shows full. Made with `parent.add<ProgressBar>(width, height)`.
    ProgressBar(engine::Stage& stage, float width, float height);

    // Shows the value clamped into 0..1; getProgress() gives it back as it was handed in.
    void setProgress(double value);
    double getProgress() const { return progress_; }
    void destroy() { removeSelf(); }

    engine::Rect& frame() const { return *frame_; }
    engine::Rect& red() const { return *segments_[0]; }
    engine::Rect& yellow() const { return *segments_[1]; }
    engine::Rect& green() const { return *segments_[2]; }

  private:
    void showSegment(int index, double fill);  // fill 0..1 of the segment's full length

    engine::Rect* frame_ = nullptr;
    engine::Rect* segments_[3] = {};
    float fullLength_[3] = {};
    double progress_ = 1;
};

}  // namespace screens
