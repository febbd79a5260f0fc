#include "engine/World.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/ManualClock.h"
#include "engine/PhysicsScene.h"

namespace engine {

namespace {
constexpr double StepSlack = 1e-9;
}

World::World() : clock(std::make_unique<ManualClock>()), scene(std::make_unique<Scene>(*this, "")) {}

World::~World() {
    // Scene hooks may still read the world (and its current scene), so the scene is torn
    // down while it is still current, before anything else goes.
    scene->TearDown();
    scene.reset();
}

void World::SetClock(std::unique_ptr<Clock> c) {
    if (c) clock = std::move(c);
}

void World::Log(LogLevel level, std::string_view text) const {
    if (log) {
        log(level, text);
        return;
    }
    static const char* names[] = {"debug", "warning", "error"};
    std::fprintf(stderr, "[engine %s] %.*s\n", names[static_cast<int>(level)], static_cast<int>(text.size()),
                 text.data());
}

void World::RegisterScene(std::string name, SceneBuilder builder) {
    builders[std::move(name)] = std::move(builder);
}

bool World::LoadScene(std::string_view name) {
    auto it = builders.find(name);
    if (it == builders.end()) {
        Log(LogLevel::Error, "unknown scene '" + std::string(name) + "'");
        return false;
    }
    pendingScene = it->first;
    hasPendingScene = true;
    return true;
}

void World::ApplyPendingScene() {
    if (!hasPendingScene) return;
    std::string name = pendingScene;
    // The old scene's OnDisable/OnDestroy run while it is still the current one, and
    // before the new scene is built; loads they ask for are stale and dropped.
    scene->TearDown();
    scene.reset();
    hasPendingScene = false;
    scene = std::make_unique<Scene>(*this, name);
    auto it = builders.find(name);
    scene->BeginBuild();
    try {
        it->second(*scene);
    } catch (const std::exception& e) {
        Log(LogLevel::Error, "building scene '" + name + "' failed: " + e.what());
    }
    scene->EndBuild();
}

int World::AddCompletionDrain(std::function<void()> drain) {
    int id = nextDrainId++;
    drains.emplace_back(id, std::move(drain));
    return id;
}

void World::RemoveCompletionDrain(int id) {
    std::erase_if(drains, [&](const auto& d) { return d.first == id; });
}

void World::SendApplicationFocus(bool hasFocus) {
    scene->SendApplicationFocus(hasFocus);
}
void World::SendApplicationPause(bool paused) {
    scene->SendApplicationPause(paused);
}
void World::SendApplicationQuit() {
    scene->SendApplicationQuit();
}

// One frame, always in this order (behaviours that take "one frame" or "two frames"
// depend on it):
//   0. the caller has polled platform events and reported them to Input
//   1. clocks advance: real delta from the clock, game delta = min(real, maximumDeltaTime)
//      * timeScale; frameCount += 1; Input turns the reported events into this frame's
//      touches and keys
//   2. completion drains run (loads, HTTP answers reach the main thread)
//   3. Start of every component enabled since the last frame
//   4. fixed steps: FixedUpdate for each whole fixedDeltaTime in the accumulator of game
//      time, at most maximumFixedStepsPerFrame (the rest is dropped); the remainder waits.
//      After each, trigger volumes report OnTriggerEnter/OnTriggerExit
//   5. Update
//   6. delayed calls due, then routines whose wait is over
//   7. LateUpdate
//   8. the safe point: destroyed nodes and components go (OnDisable, OnDestroy), then a
//      scene load asked for during the frame happens (one asked for between frames
//      happens before step 1 of the next)
//   9. the caller renders and presents
void World::Step() {
    if (inFrame) return; // a hook calling Step would re-enter the walk
    ApplyPendingScene();
    inFrame = true;

    double real = std::max(0.0, clock->NextFrameSeconds());
    double game = std::min(real, static_cast<double>(time.maximumDeltaTime)) * std::max(0.0f, time.timeScale);
    time.frameCount += 1;
    time.unscaledDeltaTime = static_cast<float>(real);
    time.unscaledTime += real;
    time.realtimeSinceStartup += real;
    time.deltaTime = static_cast<float>(game);
    double frameStartTime = time.time;
    time.time += game;
    input.BeginFrame();

    for (size_t i = 0; i < drains.size(); ++i) {
        try {
            drains[i].second();
        } catch (const std::exception& e) {
            Log(LogLevel::Error, std::string("completion failed: ") + e.what());
        }
    }

    scene->RunStarts();

    // Fixed steps: game time within the steps reads as the fixed clock.
    fixedAccumulator += game;
    const double fixed = std::max(1e-4f, time.fixedDeltaTime);
    int steps = 0;
    if (fixedAccumulator + StepSlack >= fixed) {
        double frameTime = time.time;
        float frameDelta = time.deltaTime;
        time.inFixedTimeStep = true;
        time.deltaTime = static_cast<float>(fixed);
        while (fixedAccumulator + StepSlack >= fixed && steps < time.maximumFixedStepsPerFrame) {
            fixedAccumulator -= fixed;
            time.fixedTime += fixed;
            time.time = std::min(frameTime, std::max(frameStartTime, time.fixedTime));
            scene->RunFixedUpdate();
            scene->GetPhysics().StepTriggers();
            ++steps;
        }
        if (fixedAccumulator + StepSlack >= fixed) {
            // Drop the backlog and let the fixed clock catch up with game time.
            fixedAccumulator = std::fmod(fixedAccumulator, fixed);
            time.fixedTime = frameTime - fixedAccumulator;
        }
        if (fixedAccumulator < 0) fixedAccumulator = 0;
        time.inFixedTimeStep = false;
        time.deltaTime = frameDelta;
        time.time = frameTime;
    }

    scene->RunUpdate();
    scene->RunDelayedCalls();
    scene->ResumeRoutines();
    scene->RunLateUpdate();
    scene->ProcessDestroyed();

    inFrame = false;
    ApplyPendingScene();
}

} // namespace engine
