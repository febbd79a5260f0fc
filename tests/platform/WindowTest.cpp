#include "platform/DesktopWindow.h"

#include <gtest/gtest.h>

namespace {

using engine::Vector2;

TEST(DesktopWindow, WindowPixelsMapThroughTheLetterboxToTheCanvas) {
    struct Case {
        const char* what;
        int ww, wh;
        float x, y;
        Vector2 canvas;
    };
    const Case cases[] = {
        {"same size, top-left", 1280, 720, 0, 0, {0, 720}},
        {"same size, bottom-right", 1280, 720, 1280, 720, {1280, 0}},
        {"twice as big", 2560, 1440, 1280, 720, {640, 360}},
        // A tall window: bars above and below, 1000 px of canvas height is 562.5 px.
        {"bars top and bottom, centre", 1000, 1000, 500, 500, {640, 360}},
        {"bars top and bottom, canvas top edge", 1000, 1000, 0, 218.75f, {0, 720}},
        // A wide window: bars left and right.
        {"bars left and right, canvas left edge", 2000, 720, 360, 360, {0, 360}},
    };
    for (const Case& c : cases) {
        Vector2 p = platform::DesktopWindow::WindowToCanvas(c.x, c.y, c.ww, c.wh, 1280, 720);
        EXPECT_NEAR(p.x, c.canvas.x, 1e-3) << c.what;
        EXPECT_NEAR(p.y, c.canvas.y, 1e-3) << c.what;
    }
}

TEST(DesktopWindow, KeysTheAppReadsAreMapped) {
    EXPECT_EQ(platform::ToKeyCode(SDLK_ESCAPE), engine::KeyCode::Escape);
    EXPECT_EQ(platform::ToKeyCode(SDLK_AC_BACK), engine::KeyCode::Escape) << "the phone's back key is the back key";
    EXPECT_EQ(platform::ToKeyCode(SDLK_a), static_cast<engine::KeyCode>('a'));
    EXPECT_EQ(platform::ToKeyCode(SDLK_KP_ENTER), engine::KeyCode::Return);
    EXPECT_EQ(platform::ToKeyCode(SDLK_F12), engine::KeyCode::F12);
    EXPECT_EQ(platform::ToKeyCode(SDLK_VOLUMEUP), engine::KeyCode::None);
}

}  // namespace
