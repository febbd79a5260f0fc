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
// Sound is mixed offline after every frame (1200 frames of 48 kHz), and each frame first
// waits for the sound files submitted before it: a run plays, sounds and looks the same
// on a fast or a loaded machine. Main thread only.

#include <filesystem>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/InputScript.h"
#include "platform/Picture.h"

namespace platform {
class GlRenderer;
class OfflineAudioDevice;
} // namespace platform

namespace navaz {

class HeadlessApp {
  public:
    static constexpr double FrameSeconds = 1.0 / 40.0;
    static constexpr int AudioFramesPerStep = 1200; // 48 kHz × FrameSeconds

    explicit HeadlessApp(AppSettings settings, std::ostream& log = std::cerr);
    ~HeadlessApp();

    // False when the offscreen renderer or the fonts are missing (see the log).
    bool Ready() const;
    // The offscreen OpenGL renderer frames are drawn with (its counters, its driver).
    platform::GlRenderer& Renderer() { return *renderer; }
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
    // Draws the current frame offscreen and reads it back; the picture stays valid until the
    // next Render. Null when there is no offscreen renderer.
    const platform::Picture* Render();
    bool Screenshot(const std::filesystem::path& file);

    // The last frame's mix: AudioFramesPerStep interleaved stereo frames (silence before the first).
    std::span<const float> LastAudio() const { return audio; }
    // From the next frame on, every frame's mix goes to a 16-bit stereo 48 kHz WAV file,
    // completed by FinishAudioOut, the end of Run or of the app (settings.audioOut starts it
    // with the app). False, with the reason in the log, when the file cannot be created.
    bool StartAudioOut(const std::filesystem::path& file);
    bool RecordingAudio() const { return audioOut != nullptr; }
    // Writes the sizes and moves the file into place; false with `error` when it could not
    // (or no recording runs). A file that was not completed is never left behind.
    bool FinishAudioOut(std::string* error = nullptr);

    // Runs a script: each entry is sent before the frame it belongs to, screenshots are
    // taken after their frames (frame -1: the last). Runs `frames` frames, or when 0 until
    // the script's last entry and one frame more, then completes the WAV recording. Returns 0,
    // or 1 when a screenshot or the WAV file failed.
    int Run(const InputScript& script, long frames, const std::vector<ScreenshotRequest>& screenshots);

  private:
    class WavStream;

    std::unique_ptr<App> app;
    std::unique_ptr<platform::GlRenderer> renderer;
    platform::Picture picture;
    platform::OfflineAudioDevice* mixer = nullptr; // the app's audio output
    std::vector<float> audio;
    std::unique_ptr<WavStream> audioOut;
    bool audioOutFailed = false;
    long frame = 0;
};

} // namespace navaz
