#pragma once
// The app without a window or sound card: the manual clock (1/40 s a frame), input from
// code or a script, and screenshots of the offscreen canvas. Scenario tests link it:
//
//     navaz::AppSettings s;  s.dataDir = tmp / "data";  s.cacheDir = tmp / "cache";
//     navaz::HeadlessApp app(s);
//     app.Step(90);                               // splash (2 s) and into "App"
//     app.Tap({640, 232});                        // canvas point, origin bottom-left
//     app.Screenshot("/tmp/after-tap.png");
//
// Frames are only painted when a screenshot (or Render) asks, so long runs stay fast.
// Main thread only.

#include <SDL.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include "app/App.h"
#include "app/InputScript.h"

namespace platform {
class SdlRenderer;
}

namespace navaz {

class HeadlessApp {
public:
    static constexpr double FrameSeconds = 1.0 / 40.0;

    explicit HeadlessApp(AppSettings settings, std::ostream& log = std::cerr);
    ~HeadlessApp();

    // False when the offscreen renderer or the fonts are missing (see the log).
    bool Ready() const;
    App& GetApp() { return *app; }
    engine::World& GetWorld() { return app->GetWorld(); }
    engine::Scene& GetScene() { return app->GetWorld().GetScene(); }
    platform::Platform& GetPlatform() { return app->GetPlatform(); }
    long FrameCount() const { return frame; }

    // Events reach the engine at the start of the next frame.
    void Send(const platform::PlatformEvent& event);
    void Down(int fingerId, engine::Vector2 canvasPoint);
    void Move(int fingerId, engine::Vector2 canvasPoint);
    void Up(int fingerId, engine::Vector2 canvasPoint);
    // Down, one frame, up, one frame.
    void Tap(engine::Vector2 canvasPoint, int fingerId = 0);
    void Key(engine::KeyCode key, bool down);
    void Back();
    void TypeText(std::string_view utf8);

    void Step(long frames = 1);
    // Paints the current frame offscreen; the surface stays valid until the next paint.
    SDL_Surface* Render();
    bool Screenshot(const std::filesystem::path& file);

    // Runs a script: each entry is sent before the frame it belongs to, screenshots are
    // taken after their frames (frame -1: the last). Runs `frames` frames, or when 0 until
    // the script's last entry and one frame more. Returns 0, or 1 when a screenshot failed.
    int Run(const InputScript& script, long frames, const std::vector<ScreenshotRequest>& screenshots);

private:
    std::unique_ptr<App> app;
    std::unique_ptr<platform::SdlRenderer> renderer;
    long frame = 0;
};

}  // namespace navaz
