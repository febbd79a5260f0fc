#pragma once
// The desktop clock: measures frames with the monotonic clock and paces the loop to the
// target frame rate. Main thread only.

#include <chrono>

#include "engine/Clock.h"

namespace engine {

class RealClock : public Clock {
  public:
    RealClock();
    double NextFrameSeconds() override;
    // Sleeps until 1/targetFrameRate after the start of the previous frame; returns at
    // once when the frame already took longer or the rate is 0 or less.
    void WaitForNextFrame(int targetFrameRate);

  private:
    using Steady = std::chrono::steady_clock;
    Steady::time_point last;
    Steady::time_point frameStart;
};

} // namespace engine
