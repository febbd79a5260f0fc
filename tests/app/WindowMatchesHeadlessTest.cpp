// The desktop window and a headless run draw the same frame of the keyboard page (a key held,
// the scroll bar over the keys) with the same pixels: the window under a private X server,
// read back through Xlib as the screen shows it, against the headless renderer's picture.
// Also letterboxed: a wider window shows the same canvas between black bars.
#include "app/HeadlessApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "XCapture.h"
#include "common/KeyboardReady.h"
#include "common/TempDir.h"
#include "common/Xvfb.h"
#include "engine/render/SceneRenderer.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgManager.h"
#include "platform/DesktopWindow.h"
#include "platform/GlRenderer.h"
#include "platform/Log.h"
#include "platform/Picture.h"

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

class WindowMatchesHeadless : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string why = x.Start();
        if (!why.empty()) GTEST_SKIP() << "no X server could start: " << why;
    }

    Xvfb x;
    TempDir dirs{"window"};
};

TEST_F(WindowMatchesHeadless, TheKeyboardPageLooksTheSameInTheWindow) {
    navaz::AppSettings settings = KeyboardSettings(dirs.path);
    navaz::HeadlessApp app(settings);
    ASSERT_TRUE(app.Ready());
    StepUntilKeyboardReady(app);
    app.Step(120);
    navaz::OrgManager::instance->IdToOrgKey(13)->RecorderPressStatusEvent(true);
    app.Step(3);
    // One frame's list, drawn by both.
    engine::render::SceneRenderer scene;
    engine::render::DrawList list;
    scene.Build(app.GetScene(), list);
    const engine::Color clear = scene.ClearColor(app.GetScene());
    app.Renderer().Render(list, clear);
    platform::Picture headless;
    ASSERT_TRUE(app.Renderer().ReadPixels(headless));
    std::vector<Rgb> expected;
    for (size_t i = 0; i + 3 < headless.pixels.size(); i += 4)
        expected.push_back({headless.pixels[i], headless.pixels[i + 1], headless.pixels[i + 2]});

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
            platform::Picture window{c.width, c.height, {}};
            for (const Rgb& s : shown)
                window.pixels.insert(window.pixels.end(), {uint8_t(s.r), uint8_t(s.g), uint8_t(s.b), 255});
            window.SavePng(dir / ("window-" + std::to_string(c.width) + ".png"));
            headless.SavePng(dir / "headless.png");
            if (HasFailure()) ADD_FAILURE() << "pictures in " << dir.string();
        }
    }
}

} // namespace
