// The cost of one painted frame: the draw list of a 61-key keyboard and a page of UI, the
// UI hit test of a touch, and the software painting of the whole 1280x720 canvas (the
// headless screenshot path).

#include <benchmark/benchmark.h>

#include <sstream>

#include "SdlSoftwarePaint.h"
#include "engine/Camera.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "engine/render/SceneRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/UiPainter.h"
#include "engine/ui/UiTree.h"
#include "engine/ui/Widgets.h"
#include "platform/Log.h"

namespace {

using engine::Color;

// 36 white and 25 black keys under a camera, and a list page of 40 rows of three elements.
void BuildScene(engine::Scene& scene) {
    engine::ui::CreateEventSystem(scene);
    auto& cam = scene.CreateNode("Camera");
    cam.SetLocalPosition({0, 6.5f, -9.5f});
    cam.SetLocalEulerAngles({32, 0, 0});
    cam.AddComponent<engine::Camera>().fieldOfView = 40;
    const float w = 0.5f;
    for (int k = 0; k < 36; ++k) {
        auto& n = scene.CreateNode("White");
        n.SetLocalPosition({(k - 18) * w, 0, 0});
        auto& m = n.AddComponent<engine::MeshRenderer>();
        m.size = {w * 0.94f, 0.4f, 3};
        m.material.color = {0.957f, 0.937f, 0.89f, 1};
    }
    for (int k = 0; k < 35; ++k) {
        if (k % 7 == 2 || k % 7 == 6) continue;
        auto& n = scene.CreateNode("Black");
        n.SetLocalPosition({(k - 18) * w + w / 2, 0.38f, 0.75f});
        auto& m = n.AddComponent<engine::MeshRenderer>();
        m.size = {w * 0.55f, 0.35f, 1.6f};
        m.material.color = {0.1f, 0.1f, 0.12f, 1};
    }
    auto& canvas = engine::ui::CreateCanvas(scene, "Canvas");
    for (int i = 0; i < 40; ++i) {
        auto& row = engine::ui::CreateButton(canvas.GetNode(), "Row", "row", Color(0.1f, 0.2f, 0.3f),
                                             Color::White(), 20);
        engine::ui::RectOf(row.GetNode()).Place({0.5f, 1}, {600, 16}, {0, -10.0f - 17 * i}, {0.5f, 1});
        engine::ui::CreateImage(row.GetNode(), "Badge", Color(0.9f, 0.6f, 0.1f), 6);
    }
}

struct Fixture {
    engine::World world;
    Fixture() {
        world.SetScreenSize({1280, 720});
        world.RegisterScene("Bench", BuildScene);
        world.LoadScene("Bench");
        world.Step();
    }
};

void BM_SceneDrawList(benchmark::State& state) {
    Fixture f;
    engine::render::SceneRenderer renderer;
    engine::render::DrawList list;
    for (auto _ : state) {
        renderer.Build(f.world.GetScene(), list);
        benchmark::DoNotOptimize(list.Vertices().data());
    }
    state.counters["faces"] = renderer.FacesPainted();
    state.counters["vertices"] = static_cast<double>(list.Vertices().size());
}
BENCHMARK(BM_SceneDrawList)->Unit(benchmark::kMicrosecond);

void BM_UiHitTest(benchmark::State& state) {
    Fixture f;
    auto* events = f.world.GetScene().FindObjectOfType<engine::ui::EventSystem>();
    for (auto _ : state)
        benchmark::DoNotOptimize(events->Raycast({640, 400}));
}
BENCHMARK(BM_UiHitTest)->Unit(benchmark::kMicrosecond);

void BM_SoftwarePaint(benchmark::State& state) {
    Fixture f;
    std::ostringstream logText;
    platform::StreamLog log(logText);
    auto renderer = bench::SdlSoftwarePaint::CreateOffscreen(log, NAVAZ_ASSETS_DIR);
    engine::ui::UiContext::SetMetrics(&renderer->Metrics());
    engine::render::SceneRenderer scene;
    engine::render::DrawList list;
    for (auto _ : state) {
        scene.Build(f.world.GetScene(), list);
        renderer->Render(list, Color(0.06f, 0.13f, 0.2f));
    }
    engine::ui::UiContext::SetMetrics(nullptr);
}
BENCHMARK(BM_SoftwarePaint)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
