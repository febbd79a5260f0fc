/*
 * Runs navaz to an exit code, in a window on the real clock or as a headless scripted run. The
 * desktop route wires the platform's device and MIDI to the window, hands the platform to the App
 * and turns a DesktopLoop until the app quits. The headless route loads its input script first and
 * leaves the rest to HeadlessApp.
 */
#include "app/DesktopApp.h"

#include <iostream>

#include "app/App.h"
#include "app/DesktopLoop.h"
#include "app/HeadlessApp.h"
#include "app/PlatformSetup.h"
#include "engine/RealClock.h"
#include "platform/DesktopWindow.h"
#include "platform/GlRenderer.h"

namespace navaz {

int RunDesktop(const AppSettings& settings) {
    auto platform = CreatePlatform(settings, std::cerr);
    platform::Log& log = *platform->log;
    auto window = std::make_unique<platform::DesktopWindow>(log, platform->files->AssetsPath());
    if (!window->Ready()) {
        log.Error("no window could be opened; without a display, run with --headless");
        return 2;
    }
    if (auto* device = dynamic_cast<platform::DesktopDevice*>(platform->device.get()))
        device->SetKeepAwakeHandler(&platform::DesktopWindow::ApplyKeepAwake);
    window->Renderer()->SetCachePath(platform->files->CachePath());
    // A MIDI note wakes the loop, as a key or a touch does.
    if (platform->midi) platform->midi->SetWake(&platform::DesktopWindow::Wake);
    // The app takes the platform over here, so the wiring through `platform` comes before.
    // Declared after the window, the app is also destroyed before it.
    App app(settings, std::move(platform));
    app.GetWorld().SetClock(std::make_unique<engine::RealClock>());
    app.SetRenderer(window->Renderer());
    app.Start();
    DesktopLoop(app, *window).Run();
    app.Quit();
    app.SetRenderer(nullptr);
    return 0;
}

int RunHeadless(const AppSettings& settings) {
    base::Result<InputScript> script = InputScript{};
    if (!settings.script.empty()) {
        script = InputScript::Load(settings.script);
        if (!script) {
            std::cerr << "navaz: " << settings.script.string() << ": " << script.Error().message << '\n';
            return 2;
        }
    }
    HeadlessApp app(settings);
    // Only screenshots need the renderer: a run without them goes on when it is missing.
    if (!app.Ready() && !settings.screenshots.empty()) {
        std::cerr << "navaz: the offscreen renderer is not available; no screenshots can be taken\n";
        return 1;
    }
    return app.Run(*script, settings.frames, settings.screenshots);
}

} // namespace navaz
