/*
 * Makes OpenGL 3.3 core contexts, either without a surface through EGL or on an SDL window, and
 * tracks which one the process has current. Each kind supplies Bind, IsBound and Unbind, and the
 * base class builds its switching on them. The shared pointer is just a record: IsBound asks EGL
 * or SDL itself, so a switch made elsewhere is noticed. Both factories return a context that is
 * already current, or null.
 */
#include "platform/GlContext.h"

#include <SDL.h>
#include <epoxy/egl.h>

#include <cstring>
#include <vector>

#include "platform/Log.h"

namespace platform {
namespace {

// An EGL display is never terminated: EGL hands out one display per device, shared by every
// context on it, and terminating it ends them all and unloads Mesa's driver, only for the next
// headless app to load it again. It goes with the process.

GlContext* current = nullptr; // of this process, last made current

class EglContext final : public GlContext {
  public:
    EglContext(EGLDisplay display, EGLContext context, std::string how) : display(display), context(context) {
        description = std::move(how);
    }
    ~EglContext() override {
        // Has to run in this destructor: Forget calls IsBound and Unbind, which are pure virtual
        // again by the time the base destructor runs.
        Forget();
        eglDestroyContext(display, context);
    }
    bool DrawableSize(int&, int&) const override { return false; }
    void SwapBuffers() override {}

  protected:
    bool Bind() override {
        return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
    }
    bool IsBound() const override { return eglGetCurrentContext() == context; }
    void Unbind() override { eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

  private:
    EGLDisplay display;
    EGLContext context;
};

// A 3.3 core context on an initialised display, current and without a surface.
std::unique_ptr<GlContext> MakeEglContext(EGLDisplay display, const std::string& how, std::string& problem) {
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        problem = how + ": eglInitialize failed (" + std::to_string(eglGetError()) + ")";
        return nullptr;
    }
    // Each extension serves a later step: MakeCurrent binds without a surface, and the context is
    // created without a config. eglBindAPI must precede eglCreateContext, because EGL otherwise
    // makes an OpenGL ES context.
    if (!epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context") ||
        !epoxy_has_egl_extension(display, "EGL_KHR_no_config_context") || !eglBindAPI(EGL_OPENGL_API)) {
        problem = how + ": no surfaceless desktop GL";
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        problem = how + ": no OpenGL 3.3 core context (" + std::to_string(eglGetError()) + ")";
        return nullptr;
    }
    // The object owns the handle from here, so the failure return below destroys the context too.
    auto out = std::make_unique<EglContext>(display, context, how);
    if (!out->MakeCurrent()) {
        problem = how + ": the context cannot be made current";
        return nullptr;
    }
    return out;
}

// Owns the context but not the window, which must outlive it: Unbind, the size query and the swap
// use the window pointer.
class SdlGlContext final : public GlContext {
  public:
    SdlGlContext(SDL_Window* window, SDL_GLContext context) : window(window), context(context) {}
    ~SdlGlContext() override {
        Forget();
        SDL_GL_DeleteContext(context);
    }
    bool DrawableSize(int& width, int& height) const override {
        SDL_GL_GetDrawableSize(window, &width, &height);
        return true;
    }
    void SwapBuffers() override { SDL_GL_SwapWindow(window); }
    void Describe(std::string how) { description = std::move(how); }

  protected:
    bool Bind() override { return SDL_GL_MakeCurrent(window, context) == 0; }
    bool IsBound() const override {
        // The window is compared too, since SDL can bind one context to different windows and
        // drawing would then land in the wrong one.
        return SDL_GL_GetCurrentContext() == context && SDL_GL_GetCurrentWindow() == window;
    }
    void Unbind() override { SDL_GL_MakeCurrent(window, nullptr); }

  private:
    SDL_Window* window;
    SDL_GLContext context;
};

} // namespace

GlContext::~GlContext() = default;

void GlContext::ReleaseCurrent() {
    // Unbinds only what the library still reports as bound; a stale record is just cleared.
    if (current && current->IsBound()) current->Unbind();
    current = nullptr;
}

bool GlContext::MakeCurrent() {
    if (current == this && IsBound()) return true;
    // The old context goes before the new one is bound, so after a failed Bind nothing is recorded
    // as current.
    ReleaseCurrent();
    if (!Bind()) return false;
    current = this;
    return true;
}

void GlContext::Forget() {
    // Asks IsBound rather than the record, because a context can be bound without being recorded:
    // SDL binds a new one on creation, before MakeCurrent has noted it.
    if (IsBound()) Unbind();
    if (current == this) current = nullptr;
}

// Tries each matching device and then the surfaceless platform, returning the first context that
// works. Reasons are collected along the way and logged only if everything fails, so a fallback
// that succeeds leaves no error.
std::unique_ptr<GlContext> CreateOffscreenGlContext(Log& log) {
    std::vector<std::string> problems;
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_device") &&
        epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_enumeration")) {
        EGLDeviceEXT devices[16];
        EGLint count = 0;
        if (eglQueryDevicesEXT(16, devices, &count)) {
            for (EGLint i = 0; i < count; ++i) {
                const char* extensions = eglQueryDeviceStringEXT(devices[i], EGL_EXTENSIONS);
                // Hardware devices are passed over, even when they come first in the list.
                if (!extensions || !std::strstr(extensions, "EGL_MESA_device_software")) continue;
                EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
                if (display == EGL_NO_DISPLAY) continue;
                std::string problem;
                if (auto c = MakeEglContext(display, "EGL software device", problem)) return c;
                problems.push_back(problem);
            }
        }
    }
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay display =
            eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        std::string problem;
        if (display != EGL_NO_DISPLAY) {
            if (auto c = MakeEglContext(display, "EGL surfaceless", problem)) return c;
            problems.push_back(problem);
        }
    }
    std::string why;
    for (const std::string& p : problems)
        why += "; " + p;
    log.Error("no offscreen OpenGL 3.3 context: neither Mesa's EGL software device nor its surfaceless "
              "platform answered (are libegl-mesa0 and libgl1-mesa-dri installed?)" +
              why);
    return nullptr;
}

std::unique_ptr<GlContext> CreateWindowGlContext(SDL_Window* window, Log& log) {
    // SDL reads these attributes when it creates the context, so they must be set before that
    // call.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    GlContext::ReleaseCurrent(); // SDL makes the new context current at once
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        log.Error(std::string("no OpenGL 3.3 core context for the window: ") + SDL_GetError());
        return nullptr;
    }
    auto out = std::make_unique<SdlGlContext>(window, context);
    if (!out->MakeCurrent()) {
        log.Error(std::string("the window's OpenGL context cannot be made current: ") + SDL_GetError());
        return nullptr;
    }
    // Adaptive vsync tears rather than waiting a whole refresh for a late frame.
    std::string swap = "vsync";
    // The swap interval belongs to the current context, so it is set after MakeCurrent. Drivers
    // may refuse -1, then plain vsync is tried, and a refusal of both still leaves a usable
    // context.
    if (SDL_GL_SetSwapInterval(-1) == 0)
        swap = "adaptive vsync";
    else if (SDL_GL_SetSwapInterval(1) != 0)
        swap = "no vsync";
    out->Describe(std::string("SDL ") + SDL_GetCurrentVideoDriver() + " window, " + swap);
    return out;
}

} // namespace platform
