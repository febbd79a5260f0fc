#pragma once
// Source of real elapsed time for World::Step. Main thread only.

namespace engine {

class Clock {
  public:
    virtual ~Clock() = default;
    // Real seconds since the previous call (the first call measures from construction).
    virtual double NextFrameSeconds() = 0;
};

} // namespace engine
