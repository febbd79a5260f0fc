#pragma once
// The desktop window: resizable, a landscape logical canvas letterboxed into it (drawn by
// the OpenGL renderer), mouse as a touch of its own finger, SDL touch fingers as multi-touch
// with small stable ids, Escape and the Android back key as the back key, focus and
// minimise as application moments, closing as quit. Main thread only; only one window per
// process.

#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/PlatformEvent.h"

namespace platform {

class Log;
class GlRenderer;

class DesktopWindow {
  public:
    // Input-only windows serve tests on SDL's dummy video driver, which has no OpenGL.
    enum class Drawing { OpenGl, None };

    DesktopWindow(Log& log, std::filesystem::path assetsPath, int canvasWidth = 1280, int canvasHeight = 720,
                  Drawing drawing = Drawing::OpenGl);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // False when SDL could not open a window (no display) or, drawing, no OpenGL renderer
    // could be made on it; the reason is in the log.
    bool Ready() const { return window && (renderer || drawing == Drawing::None); }

    // Everything since the last call, in order. An uncovered or resized window has the
    // renderer draw its next frame even if nothing changed.
    std::vector<PlatformEvent> Poll();
    // Sleeps until an event arrives or `timeout` has passed (rounded up to a whole
    // millisecond), then returns everything pending, in order; empty on time-out.
    std::vector<PlatformEvent> Wait(std::chrono::steady_clock::duration timeout);
    // Any thread: ends a Wait at once with a Wake event (a MIDI message has arrived).
    static void Wake();
    // Null for an input-only window.
    GlRenderer* Renderer() { return renderer.get(); }
    // Keeps the screen saver off while set; a plain function so the device facts can call it.
    static void ApplyKeepAwake(bool keepAwake);

    SDL_Window* Window() const { return window; }

  private:
    void SetIcon();
    void Translate(const SDL_Event& e, std::vector<PlatformEvent>& out);
    int FingerId(SDL_FingerID sdlId, bool allocate);
    // A point of the window (its own units, y down) on the canvas (y up), through the letterbox.
    engine::Vector2 CanvasPoint(float windowX, float windowY) const;

    int canvasWidth;
    int canvasHeight;
    Drawing drawing;
    SDL_Window* window = nullptr;
    std::unique_ptr<GlRenderer> renderer;
    std::unordered_map<SDL_FingerID, int> fingers;
    bool mouseDown = false;
    bool ownsVideo = false;
};

// Maps an SDL key to the engine's key code; None for keys the app does not read.
engine::KeyCode ToKeyCode(SDL_Keycode key);

} // namespace platform
