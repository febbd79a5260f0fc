/*
 * Pushes raw SDL events at a DesktopWindow and checks the platform events that Poll hands back.
 * The fixture opens a 1280 by 720 canvas, keeps the window's SDL id and drains its start-up
 * events, so that a test can count exactly what its own input produced. The helpers stamp their
 * events with that id and push them onto SDL's queue, and nothing is translated until Poll runs.
 * SDL measures y downward while the canvas measures it upward, so the expected heights are
 * flipped.
 */
#include "platform/DesktopWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "platform/Log.h"

namespace {

using engine::Vector2;
using platform::PlatformEvent;
using platform::PlatformEventType;

// A real SDL window on the dummy video driver (asked for by name, so the window accepts
// it; the driver has no OpenGL, so the window draws nothing),
// fed with events the way the system delivers them.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        // SDL reads the driver name when its video part starts, so the variable must be set before
        // the window is built.
        window = std::make_unique<platform::DesktopWindow>(log, NAVAZ_ASSETS_DIR, 1280, 720,
                                                           platform::DesktopWindow::Drawing::None);
        ASSERT_TRUE(window->Ready()) << logText.str();
        id = SDL_GetWindowID(window->Window());
        window->Poll(); // the window's own start-up events
    }
    void TearDown() override {
        // The window is closed before the variable is cleared, so its whole life is spent on the
        // dummy driver.
        window.reset();
        ::unsetenv("SDL_VIDEODRIVER");
    }
    // Motion and button events are different members of one union, so each kind fills its own. A
    // motion always claims in its state that the left button is held; a test that expects no touch
    // from one therefore needs the window to go by the presses and releases it has seen.
    void Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion = {type, 0, id, which, SDL_BUTTON_LMASK, x, y, 0, 0};
        } else {
            e.button.type = type;
            e.button.windowID = id;
            e.button.which = which;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        SDL_PushEvent(&e);
    }
    // SDL gives finger positions as fractions of the window, 0 to 1 from the top left corner, not
    // as pixels.
    void Finger(Uint32 type, SDL_FingerID finger, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.type = type;
        e.tfinger.windowID = id;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        SDL_PushEvent(&e);
    }
    // The scancode stays zero, SDL's unknown key, so the result has to come from the keycode
    // alone.
    void Key(SDL_Keycode key) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.type = SDL_KEYDOWN;
        e.key.windowID = id;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }

    // The order matters: members are destroyed from last to first, so the stream outlives the log
    // that writes to it, and both outlive the window.
    std::ostringstream logText;
    platform::StreamLog log{logText};
    std::unique_ptr<platform::DesktopWindow> window;
    Uint32 id = 0;
};

TEST_F(WindowTest, MouseIsAFingerOfItsOwnInCanvasCoordinates) {
    // The canvas fits by height: the scale is 1000 / 720 = 1.389, the picture is 1778 pixels wide
    // and each bar about 111. Pixel (1000, 500) becomes x = (1000 - 111) / 1.389 = 640 and y = 720
    // - 500 / 1.389 = 360.
    SDL_SetWindowSize(window->Window(), 2000, 1000); // letterboxed: bars left and right
    // Takes the events of the resize off the queue, or they could be counted with the mouse events
    // below.
    window->Poll();
    Mouse(SDL_MOUSEBUTTONDOWN, 1000, 500);
    Mouse(SDL_MOUSEMOTION, 1000, 100);
    Mouse(SDL_MOUSEBUTTONUP, 1000, 100);
    Mouse(SDL_MOUSEMOTION, 10, 10);                      // no button held: no touch
    Mouse(SDL_MOUSEBUTTONDOWN, 5, 5, SDL_TOUCH_MOUSEID); // SDL's copy of a touch: ignored
    std::vector<PlatformEvent> events = window->Poll();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, PlatformEventType::PointerDown);
    EXPECT_EQ(events[0].fingerId, platform::MouseFingerId);
    EXPECT_NEAR(events[0].position.x, 640, 1.5);
    EXPECT_NEAR(events[0].position.y, 360, 1.5) << "the centre of the window is the centre of the canvas";
    EXPECT_EQ(events[1].type, PlatformEventType::PointerMove);
    EXPECT_GT(events[1].position.y, 600) << "up the window is up the canvas";
    EXPECT_EQ(events[2].type, PlatformEventType::PointerUp);
}

TEST_F(WindowTest, TouchFingersGetSmallStableIds) {
    // SDL's finger ids may be any number; the window renumbers them from 0. Finger 4242 holds id 1
    // throughout, so when 9001 lifts, 0 is the lowest free number and goes to finger 77.
    Finger(SDL_FINGERDOWN, 9001, 0.25f, 0.5f);
    Finger(SDL_FINGERDOWN, 4242, 0.75f, 1.0f);
    Finger(SDL_FINGERMOTION, 9001, 0.3f, 0.5f);
    Finger(SDL_FINGERUP, 9001, 0.3f, 0.5f);
    Finger(SDL_FINGERDOWN, 77, 0.5f, 0.0f);    // takes the freed id 0
    Finger(SDL_FINGERMOTION, 555, 0.5f, 0.5f); // never went down: ignored
    std::vector<PlatformEvent> e = window->Poll();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].fingerId, 0);
    EXPECT_EQ(e[1].fingerId, 1);
    EXPECT_EQ(e[2].fingerId, 0);
    EXPECT_EQ(e[3].type, PlatformEventType::PointerUp);
    EXPECT_EQ(e[4].fingerId, 0);
    // The window still has the canvas's shape here, so there are no bars: (0.25, 0.5) becomes 0.25
    // * 1280 = 320 and (1 - 0.5) * 720 = 360. These fractions are exact in binary, which allows an
    // exact comparison.
    EXPECT_EQ(e[0].position, Vector2(320, 360));
    EXPECT_EQ(e[1].position, Vector2(960, 0));
    EXPECT_EQ(e[4].position, Vector2(640, 720));
}

TEST_F(WindowTest, WheelScrollsWhereTheMouseIs) {
    SDL_SetWindowSize(window->Window(), 2000, 1000);
    window->Poll();
    // The wheel event below is given no position, so the expected one can only come from the mouse
    // pointer. Pixel row 250 is 250 / 1.389 = 180 canvas units from the top, which is 540 from the
    // bottom.
    SDL_WarpMouseInWindow(window->Window(), 1000, 250);
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id;
    e.wheel.y = 1;
    e.wheel.preciseY = 1.0f;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
    std::vector<PlatformEvent> events = window->Poll();
    ASSERT_FALSE(events.empty());
    // Moving the pointer may queue a motion of its own first, so the scroll is looked for at the
    // end and the events are not counted.
    const PlatformEvent& wheel = events.back();
    EXPECT_EQ(wheel.type, PlatformEventType::Scroll);
    EXPECT_NEAR(wheel.position.x, 640, 1.5);
    EXPECT_NEAR(wheel.position.y, 540, 1.5) << "a quarter down the window is three quarters up the canvas";
    EXPECT_GT(wheel.delta.y, 0);
}

TEST_F(WindowTest, BackKeysFocusAndQuit) {
    Key(SDLK_ESCAPE);
    Key(SDLK_AC_BACK);
    Key(SDLK_VOLUMEUP); // not a key the app reads
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    std::vector<PlatformEvent> e = window->Poll();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].key, engine::KeyCode::Escape);
    EXPECT_EQ(e[1].key, engine::KeyCode::Escape) << "the phone's back key is the back key";
    EXPECT_EQ(e[2].type, PlatformEventType::Quit);
    EXPECT_EQ(platform::ToKeyCode(SDLK_a), static_cast<engine::KeyCode>('a'));
    EXPECT_EQ(platform::ToKeyCode(SDLK_KP_ENTER), engine::KeyCode::Return);
    EXPECT_EQ(platform::ToKeyCode(SDLK_F12), engine::KeyCode::F12);
}

// The scancode says where a key sits, the keycode what the layout types there. For these keys the
// place must win: the last case types z at the place of w, and looking at the keycode first would
// give the wrong note.
TEST_F(WindowTest, NoteRowKeysCountByPositionWhateverTheLayout) {
    struct Case {
        SDL_Scancode where;
        SDL_Keycode types; // what the active layout makes of it
        char expected;
    } cases[] = {
        {SDL_SCANCODE_Q, 0x0636, 'q'},           // Persian layout: ض
        {SDL_SCANCODE_Z, 0x0638, 'z'},           // ظ
        {SDL_SCANCODE_COMMA, 0x0648, ','},       // و
        {SDL_SCANCODE_SEMICOLON, 0x06A9, ';'},   // ک
        {SDL_SCANCODE_LEFTBRACKET, 0x062C, '['}, // ج
        {SDL_SCANCODE_2, 0x06F2, '2'},           // Persian digit two
        {SDL_SCANCODE_W, SDLK_z, 'w'},           // a French layout's z sits where w is
    };
    // One key is pushed and polled at a time, so a key that yields no event is reported by its own
    // name.
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.type = SDL_KEYDOWN;
        e.key.windowID = id;
        e.key.keysym.scancode = c.where;
        e.key.keysym.sym = c.types;
        SDL_PushEvent(&e);
        std::vector<PlatformEvent> events = window->Poll();
        ASSERT_EQ(events.size(), 1u) << SDL_GetScancodeName(c.where);
        EXPECT_EQ(events[0].type, PlatformEventType::KeyDown);
        EXPECT_EQ(events[0].key, static_cast<engine::KeyCode>(c.expected)) << SDL_GetScancodeName(c.where);
    }
}

} // namespace
