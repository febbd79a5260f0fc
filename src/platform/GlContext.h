#pragma once
// An OpenGL 3.3 core context and what it shows on: a window (presented by swapping its
// buffers) or nothing at all (offscreen: the renderer keeps the picture in its own
// framebuffer and reads it back). GL functions are reached through libepoxy, which finds
// them in whichever kind of context is current (GLX or EGL from SDL, or EGL made here), so
// one renderer draws a window and a headless run with the same code. Main thread only.

#include <memory>
#include <string>

struct SDL_Window;

namespace platform {

class Log;

class GlContext {
  public:
    virtual ~GlContext();
    // Makes the context current on this thread (cheap when it already is); false if it cannot
    // be. A context of this process current before is let go first: GL's dispatch allows one
    // current context a thread across GLX and EGL, and refuses a second (the window test
    // draws a window and a headless picture in one process).
    bool MakeCurrent();
    // Lets go of whichever context of this process is current (before SDL makes its own).
    static void ReleaseCurrent();
    // The window's drawable in pixels (more than its size on a high-density screen); false
    // for an offscreen context, which has none.
    virtual bool DrawableSize(int& width, int& height) const = 0;
    // Shows the window's back buffer; nothing offscreen.
    virtual void SwapBuffers() = 0;
    // How the context was made, and the GL_RENDERER string once current (for the log).
    const std::string& Description() const { return description; }

  protected:
    virtual bool Bind() = 0;
    virtual bool IsBound() const = 0;
    virtual void Unbind() = 0;
    // Lets the context go if it is current; each kind calls it before destroying its own.
    void Forget();

    std::string description;
};

// Offscreen on Mesa's software rasterizer through EGL, without any display: the software
// device of EGL's device platform, so a headless picture is the same on every machine, with
// or without a GPU; else Mesa's surfaceless platform. Null, with the reason in the log, when
// neither gives a 3.3 core context.
std::unique_ptr<GlContext> CreateOffscreenGlContext(Log& log);

// A 3.3 core context on an SDL window made with SDL_WINDOW_OPENGL, swapping with vsync where
// the driver offers it (adaptive first). Null, with the reason in the log, when it cannot be made.
std::unique_ptr<GlContext> CreateWindowGlContext(SDL_Window* window, Log& log);

} // namespace platform
