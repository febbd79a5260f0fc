#pragma once
// The desktop front end's loop: platform events into the app, frames, painting and pacing.
// Main thread only.

namespace engine {
class RealClock;
}
namespace platform {
class DesktopWindow;
}

namespace navaz {

class App;

class DesktopLoop {
  public:
    DesktopLoop(App& app, platform::DesktopWindow& window, engine::RealClock& clock);

    // One turn of the loop; false once the app asked to quit.
    bool Turn();
    // Turns until the app quits.
    void Run();

  private:
    App& app;
    platform::DesktopWindow& window;
    engine::RealClock& clock;
};

} // namespace navaz
