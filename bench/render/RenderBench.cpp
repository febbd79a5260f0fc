// The cost of a frame. On the keyboard page of the real app with a list of 40 rows open:
// building the draw list, submitting it to OpenGL (main-thread CPU, the "CPU" column), a whole
// 1280x720 headless frame on Mesa's software rasterizer (the "Time" column: llvmpipe draws in
// threads of its own), and the software paint the app used before, side by side in one run.
// Also an unchanged frame, which the renderer recognises and does not draw, and the UI hit
// test of a touch.

#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "SdlSoftwarePaint.h"
#include "app/HeadlessApp.h"
#include "common/KeyboardReady.h"
#include "engine/Node.h"
#include "engine/render/SceneRenderer.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/Widgets.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgManager.h"
#include "platform/GlRenderer.h"
#include "platform/Log.h"

namespace {

using engine::Color;

// The app on its keyboard page (developer mode opens there), a note held, and a list of 40
// rows over it: a card, a title, a line under it and a count, as a song list has.
class KeyboardPage {
  public:
    KeyboardPage() {
        root = std::filesystem::temp_directory_path() / ("navaz-render-bench-" + std::to_string(::getpid()));
        navaz::AppSettings s = KeyboardSettings(root);
        app = std::make_unique<navaz::HeadlessApp>(s, logText);
        StepUntilKeyboardReady(*app);
        app->Step(120);
        using namespace engine::ui;
        engine::Node* windows = app->GetScene().Find("Canvas/Windows");
        ScrollView& list = CreateScrollView(*windows, "SongList", true, Color(0.06f, 0.13f, 0.2f, 0.92f));
        RectOf(list.GetNode()).Place({0.5f, 0.5f}, {820, 600});
        RectOf(list.content->GetNode()).sizeDelta = {0, 40 * 74.0f};
        for (int i = 0; i < 40; ++i) {
            Image& card = CreateImage(list.content->GetNode(), "Row", Color(0.12f, 0.29f, 0.41f), 14);
            RectOf(card.GetNode()).Place({0.5f, 1}, {780, 66}, {0, -6.0f - 74 * i}, {0.5f, 1});
            Text& title =
                CreateText(card.GetNode(), "Title", UiContext::Shape("آهنگ شماره " + std::to_string(i + 1)),
                           24, Color(0.96f, 0.94f, 0.89f));
            RectOf(title.GetNode()).Stretch(120, 30, 20, 4);
            title.alignment = TextAnchor::UpperRight;
            Text& by = CreateText(card.GetNode(), "By", UiContext::Shape("نوازنده: مهمان"), 16,
                                  Color(0.7f, 0.75f, 0.8f));
            RectOf(by.GetNode()).Stretch(120, 6, 20, 36);
            by.alignment = TextAnchor::LowerRight;
            Image& badge = CreateImage(card.GetNode(), "Plays", Color(0.88f, 0.65f, 0.15f), 10);
            RectOf(badge.GetNode()).Place({0, 0.5f}, {80, 34}, {16, 0}, {0, 0.5f});
            CreateText(badge.GetNode(), "Count", std::to_string(1200 - i * 7), 18, Color(0.1f, 0.1f, 0.1f));
        }
        navaz::OrgManager::instance->IdToOrgKey(25)->RecorderPressStatusEvent(true);
        app->Step(3);
    }
    ~KeyboardPage() {
        app.reset();
        std::filesystem::remove_all(root);
    }
    engine::Scene& Scene() { return app->GetScene(); }
    platform::GlRenderer& Gl() { return app->Renderer(); }

    std::ostringstream logText;
    std::filesystem::path root;
    std::unique_ptr<navaz::HeadlessApp> app;
};

KeyboardPage& Page() {
    static KeyboardPage page;
    return page;
}

void BM_KeyboardPageDrawList(benchmark::State& state) {
    engine::render::SceneRenderer scene;
    engine::render::DrawList list;
    for (auto _ : state) {
        scene.Build(Page().Scene(), list);
        benchmark::DoNotOptimize(list.Vertices().data());
    }
    state.counters["faces"] = scene.FacesPainted();
    state.counters["vertices"] = static_cast<double>(list.Vertices().size());
    state.counters["commands"] = static_cast<double>(list.Commands().size());
}
BENCHMARK(BM_KeyboardPageDrawList)->Unit(benchmark::kMicrosecond);

// Build and submit, every frame drawn: main-thread CPU in the CPU column, the whole frame
// (llvmpipe's threads rasterizing, the multisampled picture resolved) in the Time column.
void BM_KeyboardPageGlFrame(benchmark::State& state) {
    platform::GlRenderer& gl = Page().Gl();
    engine::render::SceneRenderer scene;
    engine::render::DrawList list;
    for (auto _ : state) {
        scene.Build(Page().Scene(), list);
        gl.Invalidate();
        gl.Render(list, scene.ClearColor(Page().Scene()));
        state.PauseTiming(); // the wait is the rasterizer's, counted apart below
        gl.Finish();
        state.ResumeTiming();
    }
    state.counters["draw_calls"] = gl.GetStats().drawCalls;
    state.counters["uploads"] = static_cast<double>(gl.GetStats().textureUploads);
}
BENCHMARK(BM_KeyboardPageGlFrame)->Name("BM_KeyboardPageGlSubmit")->Unit(benchmark::kMillisecond);

void BM_KeyboardPageGlWholeFrame(benchmark::State& state) {
    platform::GlRenderer& gl = Page().Gl();
    engine::render::SceneRenderer scene;
    engine::render::DrawList list;
    for (auto _ : state) {
        scene.Build(Page().Scene(), list);
        gl.Invalidate();
        gl.Render(list, scene.ClearColor(Page().Scene()));
        gl.Finish();
    }
    state.SetLabel(gl.Description());
}
BENCHMARK(BM_KeyboardPageGlWholeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same list, unchanged: recognised and not drawn again.
void BM_KeyboardPageUnchangedFrame(benchmark::State& state) {
    platform::GlRenderer& gl = Page().Gl();
    engine::render::SceneRenderer scene;
    engine::render::DrawList list;
    scene.Build(Page().Scene(), list);
    gl.Render(list, scene.ClearColor(Page().Scene()));
    const uint64_t drawn = gl.GetStats().framesDrawn;
    for (auto _ : state) {
        scene.Build(Page().Scene(), list);
        gl.Render(list, scene.ClearColor(Page().Scene()));
    }
    state.counters["frames_drawn"] = static_cast<double>(gl.GetStats().framesDrawn - drawn);
}
BENCHMARK(BM_KeyboardPageUnchangedFrame)->Unit(benchmark::kMicrosecond);

// What the app painted with before: SDL's software renderer, the same list, one thread.
void BM_KeyboardPageOldSoftwarePaint(benchmark::State& state) {
    std::ostringstream logText;
    platform::StreamLog log(logText);
    auto paint = bench::SdlSoftwarePaint::CreateOffscreen(log, NAVAZ_ASSETS_DIR);
    engine::render::SceneRenderer scene;
    engine::render::DrawList list;
    scene.Build(Page().Scene(), list);
    for (auto _ : state) {
        scene.Build(Page().Scene(), list);
        paint->Render(list, scene.ClearColor(Page().Scene()));
    }
}
BENCHMARK(BM_KeyboardPageOldSoftwarePaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UiHitTest(benchmark::State& state) {
    auto* events = Page().Scene().FindObjectOfType<engine::ui::EventSystem>();
    for (auto _ : state)
        benchmark::DoNotOptimize(events->Raycast({640, 400}));
}
BENCHMARK(BM_UiHitTest)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
