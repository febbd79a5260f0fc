// The instrument panel as a player opens it: a tab's list built from the catalogue (every item
// of the tab, locked ones with their staggered effects) and laid out, and the frame that shows
// it; then what a frame costs while the panel with its longest list is on screen. The headless
// app's manual clock; the figures are wall time on the calling thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <sstream>

#include "app/HeadlessApp.h"
#include "common/TempDir.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "instrument/OrgManager.h"
#include "persistence/ValueResources.h"
#include "platform/GlRenderer.h"
#include "screens/MenuManager.h"
#include "screens/OrgMenuManager.h"
#include "screens/TutorialManager.h"

namespace {

struct OpenPanel {
    TempDir root{"bench-panel"};
    std::ostringstream quiet;
    std::unique_ptr<navaz::HeadlessApp> app;

    OpenPanel() {
        navaz::AppSettings s;
        s.dataDir = root / "data";
        s.cacheDir = root / "cache";
        s.startScene = "App";
        s.devMode = true;
        app = std::make_unique<navaz::HeadlessApp>(s, quiet);
        app->Step(2);
        for (const char* step : {"first_Menu", "first_Game_music", "Game_firstTouch", "Game_selectRitm"})
            navaz::TutorialManager::GetTutorial(step)->SetDone(true);
        navaz::MenuManager::p->GoToOffline();
        for (int i = 0; i < 400 && !navaz::OrgManager::instance->KeyboardReady(); ++i)
            app->Step();
        app->Step(40);
    }
};

using Tab = void (navaz::OrgMenuManager::*)();
constexpr Tab Tabs[] = {&navaz::OrgMenuManager::GoToProfiles, &navaz::OrgMenuManager::GoToRitm,
                        &navaz::OrgMenuManager::GoToAcord, &navaz::OrgMenuManager::GoToPad};

// A tab shown: the list destroyed and rebuilt from the catalogue, laid out, the frame stepped
// and painted. Over the four tabs in turn, so every item of the catalogue is built.
// With painting off it is the panel's own share: the list and the frame's steps.
void BM_TabToFirstDrawnFrame(benchmark::State& state) {
    OpenPanel p;
    const bool paint = state.range(0) != 0;
    size_t i = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        (navaz::OrgMenuManager::instance->*Tabs[i++ % 4])();
        p.app->Step();
        if (paint) benchmark::DoNotOptimize(p.app->Render());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["catalogue items"] = double(
        navaz::ValueResources::instance->profiles.size() + navaz::ValueResources::instance->ritms.size() +
        navaz::ValueResources::instance->acords.size() + navaz::ValueResources::instance->pads.size());
}
BENCHMARK(BM_TabToFirstDrawnFrame)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("painted")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One frame of the play screen with the rhythm list (nine items, six locked) on screen: every
// step of the scene, without painting, and with it.
void BM_FrameWithPanelOpen(benchmark::State& state) {
    OpenPanel p;
    navaz::OrgMenuManager::instance->GoToRitm();
    p.app->Step(40); // the lock effects are over
    const bool paint = state.range(0) != 0;
    // 2: the same frame with the play screen's interface put away, to tell its paint from the
    // keyboard's.
    if (state.range(0) == 2)
        if (engine::Node* hud = p.app->GetScene().Find("Canvas/Pages/Game/Hud")) hud->SetActive(false);
    const auto before = p.app->Renderer().GetStats();
    for (auto _ : state) {
        p.app->Step();
        if (paint) benchmark::DoNotOptimize(p.app->Render());
    }
    const auto& after = p.app->Renderer().GetStats();
    state.counters["drawn"] = double(after.framesDrawn - before.framesDrawn);
    state.counters["skipped"] = double(after.framesSkipped - before.framesSkipped);
}
BENCHMARK(BM_FrameWithPanelOpen)->Arg(0)->Arg(1)->Arg(2)->ArgName("painted")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
