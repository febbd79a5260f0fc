#include "app/DesktopLoop.h"

#include "app/App.h"
#include "platform/DesktopWindow.h"
#include "platform/GlRenderer.h"

#include <algorithm>

namespace navaz {

namespace {
double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// What a player does: touches, the mouse, keys, typing, the wheel and MIDI (which wakes the
// loop). Focus and minimise changes wait for the frame.
bool IsInput(const platform::PlatformEvent& e) {
    using T = platform::PlatformEventType;
    return e.type != T::FocusChanged && e.type != T::PauseChanged && e.type != T::Quit;
}
} // namespace

DesktopLoop::DesktopLoop(App& a, platform::DesktopWindow& w) : app(a), window(w) {
    if (window.Renderer()) window.Renderer()->SetPaintPause([this] { ServeInput(); });
}

DesktopLoop::~DesktopLoop() {
    if (window.Renderer()) window.Renderer()->SetPaintPause(nullptr);
}

void DesktopLoop::ServeInput(Steady::duration wait) {
    if (!painting || app.QuitRequested()) return;
    bool input = false;
    for (const platform::PlatformEvent& e : wait.count() > 0 ? window.Wait(wait) : window.Poll()) {
        app.HandleEvent(e);
        input = input || IsInput(e);
    }
    if (!input || app.QuitRequested()) return;
    StepFrame();
    ++stats.pausedFrames;
}

void DesktopLoop::StepFrame() {
    const auto t0 = Steady::now();
    app.Step();
    stats.longestStepMs = std::max(stats.longestStepMs, Ms(Steady::now() - t0));
}

bool DesktopLoop::Turn() {
    const int rate = std::max(1, app.GetWorld().GetTime().targetFrameRate);
    const auto period =
        std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(1.0 / rate));
    if (nextPaint == Steady::time_point{}) nextPaint = Steady::now();

    for (auto now = Steady::now(); now < nextPaint; now = Steady::now()) {
        bool input = false;
        for (const platform::PlatformEvent& e : window.Wait(nextPaint - now)) {
            app.HandleEvent(e);
            input = input || IsInput(e);
        }
        if (app.QuitRequested()) return false;
        if (input) {
            StepFrame();
            ++stats.inputFrames;
            return !app.QuitRequested();
        }
    }

    for (const platform::PlatformEvent& e : window.Poll())
        app.HandleEvent(e);
    if (app.QuitRequested()) return false;
    StepFrame();
    const auto t0 = Steady::now();
    painting = true;
    app.Render();
    // The GPU draws the frame while input is served here; it is shown once it is drawn (or
    // when the next frame falls due, whatever the GPU has done by then).
    engine::render::Renderer* renderer = window.Renderer();
    const auto drawnBy = nextPaint + period;
    while (renderer && renderer->Drawing() && Steady::now() < drawnBy && !app.QuitRequested())
        ServeInput(std::chrono::microseconds(500));
    if (renderer) renderer->Present();
    painting = false;
    const auto now = Steady::now();
    stats.paintMsTotal += Ms(now - t0);
    stats.longestPaintMs = std::max(stats.longestPaintMs, Ms(now - t0));
    ++stats.paintedFrames;
    nextPaint += period;
    // Far behind (a stall, a slow paint): start the pace afresh rather than race to catch up.
    if (nextPaint < now) nextPaint = now + period;
    return !app.QuitRequested();
}

void DesktopLoop::Run() {
    while (Turn()) {
    }
}

} // namespace navaz
