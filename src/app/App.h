#pragma once
// The app: the platform services, the engine world with the "Splash" and "App" scenes,
// and the step from platform events to a painted frame. The desktop front end and the
// headless runner both drive one of these. Main thread only.

#include <chrono>
#include <memory>

#include "app/AppSettings.h"
#include "engine/World.h"
#include "engine/render/DrawList.h"
#include "engine/render/SceneRenderer.h"
#include "platform/Platform.h"
#include "platform/PlatformEvent.h"

namespace engine::render {
class Renderer;
}

namespace navaz {

class App {
  public:
    static constexpr float CanvasWidth = 1280;
    static constexpr float CanvasHeight = 720;
    // Headless: how long a frame waits for the sound files submitted before it.
    static constexpr std::chrono::milliseconds LoadWait{10'000};

    App(AppSettings settings, std::unique_ptr<platform::Platform> platform);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    engine::World& GetWorld() { return world; }
    platform::Platform& GetPlatform() { return *platform; }
    const AppSettings& Settings() const { return settings; }

    // The renderer frames are painted with; its text metrics lay out the UI. Null: none.
    void SetRenderer(engine::render::Renderer* renderer);
    // Registers the scenes and loads the first (settings.startScene).
    void Start();
    // Input goes to the engine; focus, minimise and close become application moments.
    void HandleEvent(const platform::PlatformEvent& event);
    void Step();
    // Builds the draw list of the current scene and paints it (without presenting).
    void Render();
    const engine::render::DrawList& LastDrawList() const { return drawList; }

    // The window closed, or the app itself asked (World::RequestQuit).
    bool QuitRequested() const { return quitRequested || world.QuitRequested(); }
    // The on-quit moment; once, however often it is called.
    void Quit();

  private:
    AppSettings settings;
    // Declared before the world: components may use services until the world is gone.
    std::unique_ptr<platform::Platform> platform;
    engine::World world;
    engine::render::SceneRenderer sceneRenderer;
    engine::render::DrawList drawList;
    engine::render::Renderer* renderer = nullptr;
    bool quitRequested = false;
    bool quitSent = false;
    bool paused = false;
};

} // namespace navaz
