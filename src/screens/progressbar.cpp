/*
 * Shows a value by resizing three rects laid end to end inside a frame. The constructor fixes each
 * segment's left end and records its full length; after that setProgress() changes only widths and
 * visibility.
 */
#include "screens/progressbar.h"

#include <algorithm>
#include <cmath>

namespace screens {

namespace {

constexpr float kFrameHeightFactor = 1.2f;
constexpr float kFrameOutline = 5;
constexpr engine::Color kFrameColour{0.5f, 0.5f, 0.5f, 1};
constexpr engine::Color kSegmentColours[3] = {
    {237 / 255.0f, 27 / 255.0f, 50 / 255.0f, 1},
    {255 / 255.0f, 233 / 255.0f, 95 / 255.0f, 1},
    {149 / 255.0f, 202 / 255.0f, 84 / 255.0f, 1},
};

}  // namespace

ProgressBar::ProgressBar(engine::Stage& stage, float width, float height) : engine::Group(stage) {
    setName("progressBar");
    frame_ = add<engine::Rect>(width, height * kFrameHeightFactor);
    frame_->setName("progressFrame");
    frame_->setAnchor(0, 0.5f);
    frame_->setFill({0, 0, 0, 0});
    frame_->setStroke(kFrameColour, kFrameOutline);

    const double shares[3] = {kRedShare, kYellowShare, kGreenShare};
    const char* names[3] = {"progressRed", "progressYellow", "progressGreen"};
    double start = 0;
    for (int i = 0; i < 3; ++i) {
        fullLength_[i] = static_cast<float>(shares[i] * width);
        engine::Rect* segment = add<engine::Rect>(fullLength_[i], height);
        segment->setName(names[i]);
        segment->setAnchor(0, 0.5f);  // placed by its left end
        // With a width of 300 the segments start at 0, 120 and 240 and are 120, 120 and 60 long.
        segment->setPosition(static_cast<float>(start * width), 0);
        segment->setFill(kSegmentColours[i]);
        segments_[i] = segment;
        start += shares[i];
    }
}

void ProgressBar::showSegment(int index, double fill) {
    engine::Rect& segment = *segments_[index];
    segment.setVisible(true);
    // The clamp keeps rounding in the caller's division from stretching a segment past its full
    // length.
    segment.setWidth(static_cast<float>(std::clamp(fill, 0.0, 1.0) * fullLength_[index]));
}

void ProgressBar::setProgress(double value) {
    progress_ = value;
    // NaN is caught first because std::clamp would hand it back, and every comparison below would
    // then fail.
    const double v = std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
    const double redEnd = kRedShare, yellowEnd = kRedShare + kYellowShare;
    // A value on a boundary stays with the lower segment: 0.4 gives a full red and no yellow.
    if (v <= redEnd) {
        showSegment(0, v / kRedShare);
        yellow().setVisible(false);
        green().setVisible(false);
    } else if (v <= yellowEnd) {
        showSegment(0, 1);
        // A value of 0.6 gives (0.6 - 0.4) / 0.4 = 0.5, so yellow shows at half its length.
        showSegment(1, (v - redEnd) / kYellowShare);
        green().setVisible(false);
    } else {
        showSegment(0, 1);
        showSegment(1, 1);
        showSegment(2, (v - yellowEnd) / kGreenShare);
    }
}

}  // namespace screens
