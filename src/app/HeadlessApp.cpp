#include "app/HeadlessApp.h"

#include <algorithm>

#include "app/PlatformSetup.h"
#include "engine/ManualClock.h"
#include "platform/SdlRenderer.h"

namespace navaz {

HeadlessApp::HeadlessApp(AppSettings settings, std::ostream& log) {
    settings.headless = true;
    auto platform = CreatePlatform(settings, log);
    renderer = platform::SdlRenderer::CreateOffscreen(*platform->log, platform->files->AssetsPath(),
                                                     static_cast<int>(App::CanvasWidth),
                                                     static_cast<int>(App::CanvasHeight));
    renderer->SetCachePath(platform->files->CachePath());
    app = std::make_unique<App>(std::move(settings), std::move(platform));
    app->GetWorld().SetClock(std::make_unique<engine::ManualClock>(FrameSeconds));
    app->SetRenderer(renderer.get());
    app->Start();
}

HeadlessApp::~HeadlessApp() {
    // The app (and its scene's components) go before the renderer whose metrics they use.
    app.reset();
    renderer.reset();
}

bool HeadlessApp::Ready() const { return renderer && renderer->Ready(); }

void HeadlessApp::Send(const platform::PlatformEvent& e) { app->HandleEvent(e); }

void HeadlessApp::Down(int f, engine::Vector2 p) {
    platform::PlatformEvent e;
    e.type = platform::PlatformEventType::PointerDown;
    e.fingerId = f;
    e.position = p;
    Send(e);
}

void HeadlessApp::Move(int f, engine::Vector2 p) {
    platform::PlatformEvent e;
    e.type = platform::PlatformEventType::PointerMove;
    e.fingerId = f;
    e.position = p;
    Send(e);
}

void HeadlessApp::Up(int f, engine::Vector2 p) {
    platform::PlatformEvent e;
    e.type = platform::PlatformEventType::PointerUp;
    e.fingerId = f;
    e.position = p;
    Send(e);
}

void HeadlessApp::Tap(engine::Vector2 p, int f) {
    Down(f, p);
    Step();
    Up(f, p);
    Step();
}

void HeadlessApp::Key(engine::KeyCode key, bool down) {
    platform::PlatformEvent e;
    e.type = down ? platform::PlatformEventType::KeyDown : platform::PlatformEventType::KeyUp;
    e.key = key;
    Send(e);
}

void HeadlessApp::Back() {
    Key(engine::KeyCode::Escape, true);
    Step();
    Key(engine::KeyCode::Escape, false);
    Step();
}

void HeadlessApp::TypeText(std::string_view utf8) {
    platform::PlatformEvent e;
    e.type = platform::PlatformEventType::Text;
    e.text = utf8;
    Send(e);
}

void HeadlessApp::Step(long frames) {
    for (long i = 0; i < frames; ++i) {
        app->Step();
        ++frame;
    }
}

SDL_Surface* HeadlessApp::Render() {
    if (!Ready()) return nullptr;
    app->Render();
    return renderer->Surface();
}

bool HeadlessApp::Screenshot(const std::filesystem::path& file) {
    if (!Render()) return false;
    return renderer->SavePng(file);
}

int HeadlessApp::Run(const InputScript& script, long frames, const std::vector<ScreenshotRequest>& screenshots) {
    struct Due {
        long frame;
        const ScriptEntry* entry;
    };
    std::vector<Due> due;
    for (const ScriptEntry& e : script.Entries())
        due.push_back({(e.frame >= 0 ? e.frame : FrameForTime(e.time, FrameSeconds)) + e.laterFrames, &e});
    // Stable: entries of the same frame keep the script's order.
    std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.frame < b.frame; });
    const long last = frames > 0 ? frames : std::max(1L, script.LastFrame(FrameSeconds) + 1);
    int status = 0;
    size_t next = 0;
    for (long f = frame + 1; f <= last; ++f) {
        while (next < due.size() && due[next].frame <= f) Send(due[next++].entry->event);
        Step();
        for (const ScreenshotRequest& s : screenshots)
            if (s.frame == f || (s.frame < 0 && f == last))
                if (!Screenshot(s.file)) status = 1;
        if (app->QuitRequested()) break;
    }
    app->Quit();
    return status;
}

}  // namespace navaz
