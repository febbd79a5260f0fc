/*
 * Joins the platform services to the engine world. The constructor hooks logging, text shaping and
 * the completion queues of audio and HTTP into the engine; Start registers the scenes and loads
 * the first. From then on the caller feeds events to HandleEvent, advances the world with Step and
 * paints with Render. A request to quit is only recorded here, and the caller reads it through
 * QuitRequested.
 */
#include "app/App.h"

#include "app/AppContext.h"
#include "app/scene/AppScene.h"
#include "app/scene/SplashScreen.h"
#include "engine/render/Renderer.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiContext.h"

#include <string>

namespace navaz {

std::string AppContext::Shape(std::string_view raw) const {
    return platform.textShaper ? platform.textShaper->Shape(raw) : std::string(raw);
}

App::App(AppSettings s, std::unique_ptr<platform::Platform> p)
    : settings(std::move(s)), platform(std::move(p)) {
    world.SetScreenSize({CanvasWidth, CanvasHeight});
    // The callbacks below capture raw pointers to the services. That holds for those kept by the
    // world because the platform is declared before it and so is destroyed after it.
    platform::Log* log = platform->log.get();
    world.SetLog([log](engine::LogLevel level, std::string_view text) {
        switch (level) {
        case engine::LogLevel::Debug:
            log->Debug(text);
            break;
        case engine::LogLevel::Warning:
            log->Warning(text);
            break;
        case engine::LogLevel::Error:
            log->Error(text);
            break;
        }
    });
    platform::TextShaper* shaper = platform->textShaper.get();
    engine::ui::UiContext::SetShaper([shaper](std::string_view raw) { return shaper->Shape(raw); });
    engine::ui::UiContext::SetLineShaper([shaper](std::string_view raw) { return shaper->ShapeLine(raw); });
    if (platform::AudioEngine* audio = platform->audio.get()) {
        // On the manual clock a frame takes no wall time, so a decode still running would land
        // in whichever frame the machine's speed picks; headless frames wait for it instead.
        const bool waitForLoads = settings.headless;
        world.AddCompletionDrain([audio, log, waitForLoads] {
            // After a timeout the frame goes on: whatever has finished by then is still drained
            // below, and the rest is left to later frames.
            if (waitForLoads && !audio->Loader().WaitForPending(LoadWait))
                log->Error("audio: sound files still decoding after " +
                           std::to_string(LoadWait.count() / 1000) +
                           " s; this frame goes on without them, so the run is no longer repeatable");
            audio->DrainCompletions();
        });
    }
    // Answers of the online service reach their routines here, at the start of a frame.
    if (platform::HttpClient* http = platform->http.get())
        world.AddCompletionDrain([http] { http->Drain(); });
}

App::~App() {
    // Sent while the world and the services are still whole, so components can use both in their
    // on-quit work. It does nothing if the caller has already quit.
    Quit();
    // These hooks are static and would outlive the app, while the shaper they captured goes with
    // the platform.
    engine::ui::UiContext::SetShaper(nullptr);
    engine::ui::UiContext::SetLineShaper(nullptr);
    engine::ui::UiContext::SetMetrics(nullptr);
}

void App::SetRenderer(engine::render::Renderer* r) {
    renderer = r;
    // The UI keeps a pointer into the renderer, so call this with null before destroying a
    // renderer that is still set.
    engine::ui::UiContext::SetMetrics(r ? &r->Metrics() : nullptr);
}

void App::Start() {
    world.RegisterScene(
        "Splash", [](engine::Scene& scene) { scene.CreateNode("Splash").AddComponent<SplashScreen>(); });
    world.RegisterScene("App", [this](engine::Scene& scene) {
        // The context lives only for this build; a component that needs the services later must
        // keep references to them, not to the context.
        AppContext context{world, scene, scene.Services(), *platform, settings};
        BuildAppScene(context);
    });
    world.LoadScene(settings.startScene);
}

void App::HandleEvent(const platform::PlatformEvent& e) {
    using platform::PlatformEventType;
    engine::Input& input = world.GetInput();
    switch (e.type) {
    case PlatformEventType::PointerDown:
        input.PointerDown(e.fingerId, e.position);
        break;
    case PlatformEventType::PointerMove:
        input.PointerMove(e.fingerId, e.position);
        break;
    case PlatformEventType::PointerUp:
        input.PointerUp(e.fingerId, e.position);
        break;
    case PlatformEventType::PointerCancel:
        input.PointerCancel(e.fingerId);
        break;
    case PlatformEventType::KeyDown:
        input.KeyDown(e.key);
        break;
    case PlatformEventType::KeyUp:
        input.KeyUp(e.key);
        break;
    case PlatformEventType::Text:
        input.AddText(e.text);
        break;
    case PlatformEventType::Scroll: {
        // A list under the pointer scrolls; otherwise the wheel is the scene's (the keyboard).
        auto* events = world.GetScene().FindObjectOfType<engine::ui::EventSystem>();
        // Scroll reports whether a list took the movement, so one turn of the wheel never moves
        // both a list and the keyboard.
        if (!events || !events->Scroll(e.position, e.delta)) input.AddScroll(e.delta);
        break;
    }
    case PlatformEventType::FocusChanged:
        // Held keys and fingers are let go before the scene hears of the lost focus, as their
        // release may go to another window and leave a note hanging.
        if (!e.flag) input.ReleaseAll();
        world.SendApplicationFocus(e.flag);
        break;
    case PlatformEventType::PauseChanged:
        // Restoring a window that was only un-maximised is no resume.
        if (e.flag == paused) break;
        paused = e.flag;
        world.SendApplicationPause(paused);
        break;
    case PlatformEventType::Wake:
        break; // its input is picked up by the frame it starts
    case PlatformEventType::Quit:
        // Only a flag: the on-quit moment comes later, from Quit.
        quitRequested = true;
        break;
    }
}

void App::Step() {
    world.Step();
}

void App::Render() {
    // Without a renderer the draw list is not rebuilt either, so LastDrawList keeps its earlier
    // content.
    if (!renderer) return;
    engine::Scene& scene = world.GetScene();
    sceneRenderer.Build(scene, drawList);
    const engine::Color clear = sceneRenderer.ClearColor(scene);
    renderer->PausePaint();
    renderer->Render(drawList, clear);
}

void App::Quit() {
    if (quitSent) return;
    // Set before sending, so that a component calling Quit from its own on-quit handler does not
    // start a second round.
    quitSent = true;
    world.SendApplicationQuit();
}

} // namespace navaz
