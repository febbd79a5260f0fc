#include "platform/DesktopWindow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/GlContext.h"
#include "platform/GlRenderer.h"
#include "platform/Log.h"
#include "platform/TextShaper.h"

namespace platform {

engine::KeyCode ToKeyCode(SDL_Keycode k) {
    using engine::KeyCode;
    if ((k >= SDLK_a && k <= SDLK_z) || (k >= SDLK_0 && k <= SDLK_9)) return static_cast<KeyCode>(k);
    // Punctuation of the two note rows (README "Desktop keyboard"), by its ASCII code too.
    if (k == SDLK_COMMA || k == SDLK_PERIOD || k == SDLK_SLASH || k == SDLK_SEMICOLON ||
        k == SDLK_LEFTBRACKET || k == SDLK_RIGHTBRACKET || k == SDLK_EQUALS)
        return static_cast<KeyCode>(k);
    switch (k) {
    case SDLK_BACKSPACE:
        return KeyCode::Backspace;
    case SDLK_TAB:
        return KeyCode::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return KeyCode::Return;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        return KeyCode::Escape;
    case SDLK_SPACE:
        return KeyCode::Space;
    case SDLK_DELETE:
        return KeyCode::Delete;
    case SDLK_UP:
        return KeyCode::UpArrow;
    case SDLK_DOWN:
        return KeyCode::DownArrow;
    case SDLK_LEFT:
        return KeyCode::LeftArrow;
    case SDLK_RIGHT:
        return KeyCode::RightArrow;
    case SDLK_HOME:
        return KeyCode::Home;
    case SDLK_END:
        return KeyCode::End;
    case SDLK_PAGEUP:
        return KeyCode::PageUp;
    case SDLK_PAGEDOWN:
        return KeyCode::PageDown;
    case SDLK_LSHIFT:
        return KeyCode::LeftShift;
    case SDLK_RSHIFT:
        return KeyCode::RightShift;
    case SDLK_LCTRL:
        return KeyCode::LeftControl;
    case SDLK_RCTRL:
        return KeyCode::RightControl;
    case SDLK_LALT:
        return KeyCode::LeftAlt;
    case SDLK_RALT:
        return KeyCode::RightAlt;
    default:
        break;
    }
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
    return KeyCode::None;
}

namespace {
// The note rows are played by where the keys are, not by what they type: on a Persian (or
// any non-US) layout the same physical keys give other characters, and the rows must still
// play. A key in the rows' area reports the character a US layout has there.
engine::KeyCode PositionKeyCode(SDL_Scancode s) {
    using engine::KeyCode;
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return static_cast<KeyCode>('a' + (s - SDL_SCANCODE_A));
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return static_cast<KeyCode>('1' + (s - SDL_SCANCODE_1));
    switch (s) {
    case SDL_SCANCODE_0:
        return static_cast<KeyCode>('0');
    case SDL_SCANCODE_COMMA:
        return static_cast<KeyCode>(',');
    case SDL_SCANCODE_PERIOD:
        return static_cast<KeyCode>('.');
    case SDL_SCANCODE_SLASH:
        return static_cast<KeyCode>('/');
    case SDL_SCANCODE_SEMICOLON:
        return static_cast<KeyCode>(';');
    case SDL_SCANCODE_LEFTBRACKET:
        return static_cast<KeyCode>('[');
    case SDL_SCANCODE_RIGHTBRACKET:
        return static_cast<KeyCode>(']');
    case SDL_SCANCODE_EQUALS:
        return static_cast<KeyCode>('=');
    default:
        return KeyCode::None;
    }
}
} // namespace

DesktopWindow::DesktopWindow(Log& log, std::filesystem::path assetsPath, int cw, int ch, Drawing drawing)
    : canvasWidth(cw), canvasHeight(ch), drawing(drawing) {
    // The window's class names the desktop file (ir.navaz.org.desktop), so the dock shows the
    // app's icon and name; read by SDL when the video system starts. A user's own choice stays.
    ::setenv("SDL_VIDEO_X11_WMCLASS", "ir.navaz.org", 0);
    ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", "ir.navaz.org", 0);
    SDL_SetHint(SDL_HINT_APP_NAME, "Navaz");
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            log.Error(std::string("cannot start the video system: ") + SDL_GetError());
            return;
        }
        ownsVideo = true;
    }
    // Without a display SDL quietly falls back to a driver that shows nothing; a window
    // nobody can see is refused, unless that driver was asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && *asked)) {
        log.Error("no display was found (SDL chose the '" + std::string(driver) + "' video driver)");
        return;
    }
    // Touches arrive as touches; the mouse events SDL would synthesise from them are ignored.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         (drawing == Drawing::OpenGl ? Uint32(SDL_WINDOW_OPENGL) : 0u);
    // SDL tries a GL context of its own while it makes a GL window; none of ours may be current.
    if (drawing == Drawing::OpenGl) GlContext::ReleaseCurrent();
    window = SDL_CreateWindow("\u0646\u0648\u0627\u0632 Navaz", SDL_WINDOWPOS_CENTERED,
                              SDL_WINDOWPOS_CENTERED, cw, ch, flags);
    if (!window) {
        log.Error(std::string("cannot open a window: ") + SDL_GetError());
        return;
    }
    SDL_SetWindowMinimumSize(window, cw / 4, ch / 4);
    if (drawing == Drawing::OpenGl) {
        auto gl = std::make_unique<GlRenderer>(CreateWindowGlContext(window, log), log, std::move(assetsPath),
                                               cw, ch);
        if (!gl->Ready()) {
            log.Error("cannot draw in the window with OpenGL 3.3");
            return;
        }
        log.Debug("renderer: " + gl->Description());
        renderer = std::move(gl);
        SetIcon();
    }
    SDL_StartTextInput();
}

void DesktopWindow::SetIcon() {
    // The app's letter, saffron on lapis, drawn with the app's own fonts.
    const int size = 64;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_FillRect(icon, nullptr, SDL_MapRGBA(icon->format, 0x0F, 0x22, 0x33, 255));
    if (SDL_Surface* letter = renderer->Fonts(true).Render(FriBidiShaper().Shape("\u0646"), 46)) {
        SDL_SetSurfaceColorMod(letter, 0xE0, 0xA5, 0x26);
        SDL_SetSurfaceBlendMode(letter, SDL_BLENDMODE_BLEND);
        // Noto's line box is tall above the letter: lift it to sit in the middle.
        SDL_Rect at{(size - letter->w) / 2, (size - letter->h) / 2 - 11, letter->w, letter->h};
        SDL_BlitSurface(letter, nullptr, icon, &at);
        SDL_FreeSurface(letter);
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

DesktopWindow::~DesktopWindow() {
    renderer.reset();
    if (window) SDL_DestroyWindow(window);
    if (ownsVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void DesktopWindow::ApplyKeepAwake(bool keepAwake) {
    if (keepAwake)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
}

int DesktopWindow::FingerId(SDL_FingerID sdlId, bool allocate) {
    auto it = fingers.find(sdlId);
    if (it != fingers.end()) return it->second;
    if (!allocate) return -2;
    // The lowest id no finger holds, as phones number their pointers.
    int id = 0;
    while (std::any_of(fingers.begin(), fingers.end(), [&](const auto& f) { return f.second == id; }))
        ++id;
    fingers.emplace(sdlId, id);
    return id;
}

std::vector<PlatformEvent> DesktopWindow::Poll() {
    std::vector<PlatformEvent> out;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        Translate(e, out);
    return out;
}

namespace {
// SDL's event type of the wake-up, registered once.
Uint32 WakeEventType() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}
} // namespace

std::vector<PlatformEvent> DesktopWindow::Wait(std::chrono::steady_clock::duration timeout) {
    std::vector<PlatformEvent> out;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    const int ms = static_cast<int>(std::clamp<long long>((us + 999) / 1000, 0, 1000));
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, ms)) return out;
    Translate(e, out);
    while (SDL_PollEvent(&e))
        Translate(e, out);
    return out;
}

void DesktopWindow::Wake() {
    const Uint32 type = WakeEventType();
    if (type == static_cast<Uint32>(-1)) return;
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
}

engine::Vector2 DesktopWindow::CanvasPoint(float x, float y) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const Letterbox box = FitCanvas(w, h, canvasWidth, canvasHeight);
    if (box.width <= 0 || box.height <= 0) return {};
    // The letterbox counts y from the bottom, the window from the top.
    const float top = float(h - box.y - box.height);
    return {(x - float(box.x)) * float(canvasWidth) / float(box.width),
            float(canvasHeight) - (y - top) * float(canvasHeight) / float(box.height)};
}

void DesktopWindow::Translate(const SDL_Event& e, std::vector<PlatformEvent>& out) {
    PlatformEvent ev;
    // Mouse positions are in the window's units, fingers 0..1 across the window; both count
    // y downwards and are mapped through the letterbox the canvas is drawn in.
    auto windowPoint = [&](float x, float y) { return CanvasPoint(x, y); };
    auto fingerPoint = [&](float nx, float ny) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        return CanvasPoint(nx * float(w), ny * float(h));
    };
    if (e.type == WakeEventType() && e.type != static_cast<Uint32>(-1)) {
        ev.type = PlatformEventType::Wake;
        out.push_back(std::move(ev));
        return;
    }
    switch (e.type) {
    case SDL_QUIT:
        ev.type = PlatformEventType::Quit;
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || mouseDown) return;
        mouseDown = true;
        ev.type = PlatformEventType::PointerDown;
        ev.fingerId = MouseFingerId;
        ev.position = windowPoint(float(e.button.x), float(e.button.y));
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown) return;
        ev.type = PlatformEventType::PointerMove;
        ev.fingerId = MouseFingerId;
        ev.position = windowPoint(float(e.motion.x), float(e.motion.y));
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown) return;
        mouseDown = false;
        ev.type = PlatformEventType::PointerUp;
        ev.fingerId = MouseFingerId;
        ev.position = windowPoint(float(e.button.x), float(e.button.y));
        break;
    case SDL_FINGERDOWN:
        ev.type = PlatformEventType::PointerDown;
        ev.fingerId = FingerId(e.tfinger.fingerId, true);
        ev.position = fingerPoint(e.tfinger.x, e.tfinger.y);
        break;
    case SDL_FINGERMOTION:
        ev.fingerId = FingerId(e.tfinger.fingerId, false);
        if (ev.fingerId < 0) return;
        ev.type = PlatformEventType::PointerMove;
        ev.position = fingerPoint(e.tfinger.x, e.tfinger.y);
        break;
    case SDL_FINGERUP:
        ev.fingerId = FingerId(e.tfinger.fingerId, false);
        if (ev.fingerId < 0) return;
        fingers.erase(e.tfinger.fingerId);
        ev.type = PlatformEventType::PointerUp;
        ev.position = fingerPoint(e.tfinger.x, e.tfinger.y);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        ev.key = PositionKeyCode(e.key.keysym.scancode);
        if (ev.key == engine::KeyCode::None) ev.key = ToKeyCode(e.key.keysym.sym);
        if (ev.key == engine::KeyCode::None) return;
        ev.type = e.type == SDL_KEYDOWN ? PlatformEventType::KeyDown : PlatformEventType::KeyUp;
        break;
    case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) return;
        int wx = 0, wy = 0;
        SDL_GetMouseState(&wx, &wy);
        ev.type = PlatformEventType::Scroll;
        ev.position = windowPoint(float(wx), float(wy));
        float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        // One notch of the wheel moves a list by about one row.
        ev.delta = engine::Vector2{e.wheel.preciseX, e.wheel.preciseY} * (60.0f * flip);
        break;
    }
    case SDL_TEXTINPUT:
        ev.type = PlatformEventType::Text;
        ev.text = e.text.text;
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            ev.type = PlatformEventType::FocusChanged;
            ev.flag = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            if (!ev.flag) {
                // Fingers and the mouse are let go: their ups would go to another window.
                mouseDown = false;
                fingers.clear();
            }
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            ev.type = PlatformEventType::PauseChanged;
            ev.flag = e.window.event == SDL_WINDOWEVENT_MINIMIZED;
            if (renderer) renderer->Invalidate();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // What the window showed may be gone; the next frame is drawn whatever it holds.
            if (renderer) renderer->Invalidate();
            return;
        default:
            return;
        }
        break;
    default:
        return;
    }
    out.push_back(std::move(ev));
}

} // namespace platform
