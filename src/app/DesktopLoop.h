#pragma once
// The desktop front end's loop: platform events into the app, frames, painting and pacing.
// Main thread only.
//
// Input does not wait for the frame. Between two painted frames the loop sleeps in the
// window's event wait, and when a touch, the mouse, a key or a MIDI message arrives it runs
// a frame at once with the time really elapsed (World::Step; the same fixed order, the
// fixed steps still from their accumulator, game time as measured), so the key path sends
// its sound command within a fraction of a millisecond of the event. Painting keeps the
// display's pace: only the frame that falls due at 1/targetFrameRate is painted.
//
// One turn:
//   1. wait for platform events until the next painted frame is due
//   2. an input event came: hand every pending event to the app, run one frame, back to 1
//   3. the frame is due: hand pending events to the app, run one frame, paint, present;
//      the next one is due a period later (a late frame drops the backlog). While the
//      GPU draws the frame (Renderer::Drawing), the loop waits for input in half-millisecond
//      turns and runs its frames there; a back end that draws on the main thread may pause
//      for the same (Renderer::PausePaint). The picture being drawn stays the one it had
//      (the draw list is built before).

#include <chrono>
#include <cstdint>

namespace platform {
class DesktopWindow;
}

namespace navaz {

class App;

class DesktopLoop {
  public:
    DesktopLoop(App& app, platform::DesktopWindow& window);

    // One turn (one frame); false once the app asked to quit.
    bool Turn();
    // Turns until the app quits.
    void Run();

    struct Stats {
        std::int64_t inputFrames = 0;   // run at once for an input event, not painted
        std::int64_t paintedFrames = 0; // run when due, painted
        std::int64_t pausedFrames = 0;  // run for input while a paint paused
        double longestStepMs = 0;       // the longest World step of either kind
        double longestPaintMs = 0;      // building the draw list, painting and presenting
        double paintMsTotal = 0;
    };
    const Stats& GetStats() const { return stats; }
    void ResetStats() { stats = {}; }

    ~DesktopLoop();

  private:
    using Steady = std::chrono::steady_clock;
    void StepFrame();
    // Input during a paint: what is pending, or what comes within `wait`.
    void ServeInput(Steady::duration wait = {});

    App& app;
    platform::DesktopWindow& window;
    Steady::time_point nextPaint{};
    Stats stats;
    bool painting = false;
};

} // namespace navaz
