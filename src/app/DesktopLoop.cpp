#include "app/DesktopLoop.h"

#include "app/App.h"
#include "engine/RealClock.h"
#include "platform/DesktopWindow.h"
#include "platform/SdlRenderer.h"

namespace navaz {

DesktopLoop::DesktopLoop(App& a, platform::DesktopWindow& w, engine::RealClock& c)
    : app(a), window(w), clock(c) {}

bool DesktopLoop::Turn() {
    for (const platform::PlatformEvent& e : window.Poll())
        app.HandleEvent(e);
    if (app.QuitRequested()) return false;
    app.Step();
    app.Render();
    window.Renderer().Present();
    clock.WaitForNextFrame(app.GetWorld().GetTime().targetFrameRate);
    return !app.QuitRequested();
}

void DesktopLoop::Run() {
    while (Turn()) {
    }
}

} // namespace navaz
