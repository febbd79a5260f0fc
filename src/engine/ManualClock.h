#pragma once
// A clock for tests and the headless runner: each frame lasts exactly the step given,
// so everything timed by frames or seconds is deterministic. Main thread only.

#include "engine/Clock.h"

namespace engine {

class ManualClock : public Clock {
  public:
    explicit ManualClock(double stepSeconds = 1.0 / 40.0);
    double NextFrameSeconds() override;
    double Step() const { return step; }
    // Applies from the next frame on; negative steps count as zero.
    void SetStep(double stepSeconds);

  private:
    double step;
};

} // namespace engine
