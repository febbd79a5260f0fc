#pragma once
// The clocks every component reads. Main thread only; World::Step writes them once per
// frame (and deltaTime again around each fixed step), components only read them,
// except timeScale, targetFrameRate and fixedDeltaTime, which the game may set.

#include <cstdint>

namespace engine {

class Time {
  public:
    // Scaled game time: seconds since the world started, each frame advancing by deltaTime.
    double time = 0;
    // Seconds of the current frame, scaled by timeScale and capped by maximumDeltaTime;
    // inside FixedUpdate it is fixedDeltaTime.
    float deltaTime = 0;
    // Seconds of the current frame in real time, neither scaled nor capped.
    float unscaledDeltaTime = 0;
    // Real seconds since the world started (the sum of unscaledDeltaTime).
    double unscaledTime = 0;
    double realtimeSinceStartup = 0;
    // Game time at the start of the current fixed step.
    double fixedTime = 0;
    float fixedDeltaTime = 0.02f;
    float timeScale = 1.0f;
    // A long stall (a load, a breakpoint) advances game time by at most this much.
    float maximumDeltaTime = 1.0f / 3.0f;
    // Beyond this many fixed steps in one frame the rest of the backlog is dropped, so a
    // slow frame cannot make the next one slower still.
    int maximumFixedStepsPerFrame = 10;
    // Frames begun so far; the first Step makes it 1.
    int64_t frameCount = 0;
    // Frames per second the front end paces to; 0 or less means as fast as it can.
    int targetFrameRate = 40;
    bool inFixedTimeStep = false;
};

} // namespace engine
