#pragma once
// The game-engine player: clocks, input, the current scene, scene loading and the frame.
// One World per app (tests make their own). Main thread only: every function here, and
// every hook it calls, runs on the thread that calls Step.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Clock.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Time.h"

namespace engine {

class World {
  public:
    // Uses a ManualClock of 1/40 s until SetClock gives another.
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Time& GetTime() { return time; }
    Input& GetInput() { return input; }
    Random& GetRandom() { return random; }
    void SetClock(std::unique_ptr<Clock> clock);
    Clock& GetClock() { return *clock; }

    // Screen size in pixels, set by the front end (the logical canvas on the desktop);
    // cameras map viewports onto it.
    Vector2 ScreenSize() const { return screenSize; }
    void SetScreenSize(Vector2 pixels) {
        if (pixels.x > 0 && pixels.y > 0) screenSize = pixels;
    }

    // The current scene; an empty one named "" before any load.
    Scene& GetScene() { return *scene; }

    // Scenes are built in code: a builder fills a fresh scene inside a build (see
    // Scene::BeginBuild), so OnCreate runs once the whole scene stands.
    using SceneBuilder = std::function<void(Scene&)>;
    void RegisterScene(std::string name, SceneBuilder builder);
    // Replaces the current scene at the next safe point: the end of the current frame, or
    // the start of the next one when asked outside a frame (never at once, since the caller
    // may be a component of the scene being replaced). False, and nothing changes, for an
    // unknown name. The last request before the safe point wins.
    bool LoadScene(std::string_view name);
    bool SceneLoadPending() const { return hasPendingScene; }

    // The platform's completion queues: each drain runs at the start of every frame, before
    // any step, and hands finished work (loads, HTTP answers) to the main thread.
    int AddCompletionDrain(std::function<void()> drain);
    void RemoveCompletionDrain(int id);

    void SetLog(LogSink sink) { log = std::move(sink); }
    void Log(LogLevel level, std::string_view text) const;

    // Application moments, sent to every component enabled on an active node.
    void SendApplicationFocus(bool hasFocus);
    void SendApplicationPause(bool paused);
    void SendApplicationQuit();

    // The app's quit (a component's "quit the application"): the front end ends its loop
    // after the current frame and runs the on-quit moment.
    void RequestQuit() { quitRequested = true; }
    bool QuitRequested() const { return quitRequested; }

    // Runs one frame; see World.cpp for the fixed order.
    void Step();
    bool InFrame() const { return inFrame; }

  private:
    void ApplyPendingScene();

    Time time;
    Input input;
    Random random;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Scene> scene;
    std::map<std::string, SceneBuilder, std::less<>> builders;
    std::string pendingScene;
    bool hasPendingScene = false;
    std::vector<std::pair<int, std::function<void()>>> drains;
    int nextDrainId = 1;
    double fixedAccumulator = 0;
    Vector2 screenSize{1280, 720};
    bool inFrame = false;
    bool quitRequested = false;
    LogSink log;
};

} // namespace engine
