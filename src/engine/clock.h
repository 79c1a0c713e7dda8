// The game clock: fixed 1000/30 ms steps, whatever the real time does.
#pragma once

#include <cstdint>

namespace engine {

class Clock {
  public:
    static constexpr int kFramesPerSecond = 30;
    static constexpr double kFrameMs = 1000.0 / kFramesPerSecond;

    // Frame numbers count from 1; before the first frame the clock reads frame 0, time 0.
    int64_t frame() const { return frame_; }
    double nowMs() const { return static_cast<double>(frame_) * kFrameMs; }

    void advance() { ++frame_; }

  private:
    int64_t frame_ = 0;
};

}  // namespace engine
