// The desktop window and a headless run draw the same frame of the keyboard page (a key held,
// the scroll bar over the keys) with the same pixels: the window under a private X server,
// read back through Xlib as the screen shows it, against the headless renderer's picture.
// Also letterboxed: a wider window shows the same canvas between black bars.
#include "app/HeadlessApp.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "TempDirs.h"
#include "XCapture.h"
#include "common/Xvfb.h"
#include "engine/render/SceneRenderer.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgManager.h"
#include "platform/DesktopWindow.h"
#include "platform/GlRenderer.h"
#include "platform/Log.h"

namespace {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

std::vector<Rgb> Capture(SDL_Window* window, int width, int height) {
    const std::vector<uint8_t> bytes = CaptureX11Window(window, width, height);
    std::vector<Rgb> out(bytes.size() / 3);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    return out;
}

std::vector<Rgb> FromSurface(SDL_Surface* s) {
    std::vector<Rgb> out(static_cast<size_t>(s->w) * s->h);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            Uint32 p = 0;
            std::memcpy(&p, static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4, 4);
            Uint8 r, g, b, a;
            SDL_GetRGBA(p, s->format, &r, &g, &b, &a);
            out[static_cast<size_t>(y) * s->w + x] = {r, g, b};
        }
    return out;
}

class WindowMatchesHeadless : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string why = x.Start();
        if (!why.empty()) GTEST_SKIP() << "no X server could start: " << why;
    }

    Xvfb x;
    TempDirs dirs;
};

TEST_F(WindowMatchesHeadless, TheKeyboardPageLooksTheSameInTheWindow) {
    navaz::AppSettings settings = dirs.Settings();
    settings.devMode = true;
    settings.startScene = "App";
    navaz::HeadlessApp app(settings);
    ASSERT_TRUE(app.Ready());
    for (int i = 0;
         i < 2000 && !(navaz::OrgManager::instance && navaz::OrgManager::instance->KeyboardReady()); ++i) {
        app.Step();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    app.Step(120);
    navaz::OrgManager::instance->IdToOrgKey(13)->RecorderPressStatusEvent(true);
    app.Step(3);
    // One frame's list, drawn by both.
    engine::render::SceneRenderer scene;
    engine::render::DrawList list;
    scene.Build(app.GetScene(), list);
    const engine::Color clear = scene.ClearColor(app.GetScene());
    app.Renderer().Render(list, clear);
    SDL_Surface* headless = app.Renderer().Surface();
    ASSERT_NE(headless, nullptr);
    const std::vector<Rgb> expected = FromSurface(headless);

    std::ostringstream logText;
    platform::StreamLog log(logText);
    platform::DesktopWindow window(log, NAVAZ_ASSETS_DIR);
    ASSERT_TRUE(window.Ready()) << logText.str();
    log.Debug("window renderer: " + window.Renderer()->Description());

    struct Case {
        int width, height;
        int left, top; // where the canvas lies in the window
    };
    for (const Case c : {Case{1280, 720, 0, 0}, Case{1480, 720, 100, 0}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        SDL_SetWindowSize(window.Window(), c.width, c.height);
        std::vector<Rgb> shown;
        long different = 0, far = 0, barInk = 0;
        std::string farOff; // the first pixels far off, for the message
        // The server maps and sizes the window in its own time: asked again until it shows
        // the whole frame.
        for (int attempt = 0; attempt < 50; ++attempt) {
            window.Poll();
            window.Renderer()->Invalidate();
            window.Renderer()->Render(list, clear);
            window.Renderer()->Present();
            shown = Capture(window.Window(), c.width, c.height);
            ASSERT_FALSE(shown.empty()) << "the window cannot be read back through Xlib";
            different = far = barInk = 0;
            farOff.clear();
            for (int y = 0; y < c.height; ++y)
                for (int px = 0; px < c.width; ++px) {
                    const Rgb& s = shown[static_cast<size_t>(y) * c.width + px];
                    const int cx = px - c.left, cy = y - c.top;
                    if (cx < 0 || cy < 0 || cx >= 1280 || cy >= 720) {
                        if (s.r + s.g + s.b > 0) ++barInk;
                        continue;
                    }
                    const Rgb& e = expected[static_cast<size_t>(cy) * 1280 + cx];
                    const int d = std::max({std::abs(s.r - e.r), std::abs(s.g - e.g), std::abs(s.b - e.b)});
                    if (d > 2) ++different;
                    if (d > 40 && ++far <= 5)
                        farOff += " (" + std::to_string(px) + "," + std::to_string(y) + ": " +
                                  std::to_string(s.r) + "," + std::to_string(s.g) + "," +
                                  std::to_string(s.b) + " for " + std::to_string(e.r) + "," +
                                  std::to_string(e.g) + "," + std::to_string(e.b) + ")";
                }
            if (far < 1280 * 720 / 100) break; // the window shows the frame
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Within 2 levels nearly everywhere; far off only where an edge's coverage rounds
        // differently (a shifted viewport moves the subpixel grid), a few pixels at most.
        EXPECT_LT(different, 1280 * 720 / 1000) << logText.str();
        EXPECT_LT(far, 1280 * 720 / 20000) << farOff;
        EXPECT_EQ(barInk, 0) << "the bars beside the canvas are black";
        // A failure keeps both pictures; NAVAZ_KEEP_SCREENSHOTS=DIR keeps them to look at.
        const char* keep = std::getenv("NAVAZ_KEEP_SCREENSHOTS");
        if (HasFailure() || keep) {
            const std::filesystem::path dir =
                keep && !HasFailure() ? std::filesystem::path(keep)
                                      : std::filesystem::path(NAVAZ_TEST_OUTPUT_DIR) / "window-vs-headless";
            std::filesystem::create_directories(dir);
            SDL_Surface* picture =
                SDL_CreateRGBSurfaceWithFormat(0, c.width, c.height, 32, SDL_PIXELFORMAT_RGBA32);
            for (int y = 0; y < c.height; ++y)
                for (int px = 0; px < c.width; ++px) {
                    const Rgb& s = shown[static_cast<size_t>(y) * c.width + px];
                    const Uint32 v = SDL_MapRGBA(picture->format, Uint8(s.r), Uint8(s.g), Uint8(s.b), 255);
                    std::memcpy(static_cast<Uint8*>(picture->pixels) + y * picture->pitch + px * 4, &v, 4);
                }
            IMG_SavePNG(picture, (dir / ("window-" + std::to_string(c.width) + ".png")).c_str());
            SDL_FreeSurface(picture);
            IMG_SavePNG(headless, (dir / "headless.png").c_str());
            if (HasFailure()) ADD_FAILURE() << "pictures in " << dir.string();
        }
    }
}

} // namespace
