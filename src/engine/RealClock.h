#pragma once
// The desktop clock: measures frames with the monotonic clock. The desktop loop paces
// itself (app/DesktopLoop.h). Main thread only.

#include <chrono>

#include "engine/Clock.h"

namespace engine {

class RealClock : public Clock {
  public:
    RealClock();
    double NextFrameSeconds() override;

  private:
    using Steady = std::chrono::steady_clock;
    Steady::time_point last;
};

} // namespace engine
