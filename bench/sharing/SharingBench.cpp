// The online page of the headless app against a real navaz-service on loopback with 1,000
// published songs: the list of 1,000 rows (five pages fetched) scrolled a frame at a time, its
// own placement pass, the frame's draw list, and the time from opening the page to its first
// drawn rows. Frames count the heap allocations made on the main thread while they run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>
#include <sstream>
#include <thread>

#include "Service.h"
#include "ServiceProcess.h"
#include "app/HeadlessApp.h"
#include "common/CountingNew.h"
#include "common/StoreSeed.h"
#include "engine/World.h"
#include "engine/render/DrawList.h"
#include "engine/render/SceneRenderer.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollView.h"
#include "online/OrgNetworkManager.h"
#include "persistence/GameManager.h"
#include "recording/RecordClip.h"
#include "screens/FadeSystem.h"
#include "screens/LoadingSystem.h"
#include "screens/MenuManager.h"
#include "sharing/OnlinePage.h"
#include "sharing/UI_AdaptorList.h"

using counting_new::allocations;
using counting_new::counting;

namespace {

using Clock = std::chrono::steady_clock;
using navaz::OnlinePage;

constexpr int songCount = 1000;
constexpr float rowHeight = 88;

struct Stage {
    TempDir dir{"sharing-bench"};
    std::unique_ptr<servicetest::ServiceProcess> service;
    std::ostringstream logText;
    std::unique_ptr<navaz::HeadlessApp> app;

    Stage() {
        Seed();
        service = std::make_unique<servicetest::ServiceProcess>(dir / "service", "bench-key-0123456789");
        if (!service->Start()) throw std::runtime_error("navaz-service did not start");
        navaz::AppSettings s;
        s.dataDir = dir / "data";
        s.cacheDir = dir / "cache";
        s.startScene = "App";
        s.headless = true;
        s.serviceUrl = "http://127.0.0.1:" + std::to_string(service->Port()) + "/";
        s.apiKey = service->Key();
        app = std::make_unique<navaz::HeadlessApp>(s, logText);
        if (!app->Ready()) throw std::runtime_error("no offscreen renderer: " + logText.str());
        Until([] { return navaz::OrgNetworkManager::accountId() != 0; }, "login");
        navaz::GameManager::level(5);
        Until([] { return navaz::FadeSystem::p && navaz::FadeSystem::p->Level() <= 0; }, "start-up fade");
        Open();
        // Five pages of 200.
        for (int page = 2; page <= 5; ++page) {
            Page().GetNextPageData();
            Idle();
        }
        if (Page().rows.size() != size_t(songCount)) throw std::runtime_error("the list is not whole");
        app->Render();
    }

    // Songs straight into the service's store, as the service's own load bench does.
    void Seed() {
        auto storage = storeseed::Open(dir / "service");
        navaz::RecordClip clip;
        clip.clipLength = 60;
        clip.AddEvent({0.f, "SAZ", "santur"});
        for (int i = 0; i < 120; ++i)
            clip.AddNote({19 + i % 12, 0.5f * float(i), 0.3f});
        const std::vector<uint8_t> bytes = clip.GetBytes();
        static const char* names[] = {"رعنا", "کیان", "نگار", "سهراب", "مهتاب"};
        std::vector<int64_t> authors;
        for (int a = 0; a < 5; ++a)
            authors.push_back(storeseed::Account(
                *storage, a, names[a], R"({"type":0,"data":"avatar_)" + std::to_string(a + 1) + "\"}"));
        static const char* words[] = {"بهار", "شب",   "باران", "دریا", "ماه",
                                      "نسیم", "کوچه", "یار",   "دل",   "سفر"};
        storeseed::Songs(*storage, authors, songCount, std::string(bytes.begin(), bytes.end()), [](int i) {
            return std::string(words[i % 10]) + " " + words[(i / 10) % 10] + " " + std::to_string(i);
        });
    }

    void Until(const std::function<bool()>& done, const char* what) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (Clock::now() > deadline)
                throw std::runtime_error(std::string("no ") + what + ": " + logText.str());
            app->Step();
        }
    }
    static bool Loading() { return navaz::LoadingSystem::p && navaz::LoadingSystem::p->Shown(); }
    void Idle() {
        app->Step(2);
        Until([] { return !Loading(); }, "answer");
        app->Step(12);
    }
    OnlinePage& Page() const { return *OnlinePage::instance; }
    void Open() {
        navaz::MenuManager::p->GoToOnline();
        app->Step(2);
        Until([] { return !Loading(); }, "first page");
        navaz::MenuManager::p->OpenPage("Online");
        Page().GetData("NewMusics", "", std::nullopt);
        Idle();
    }
    engine::ui::RectTransform& Content() const { return *Page().clipsAdaptorList->container; }
    // A finger's fling down the list: 23 units a frame, from the top again at the end.
    void Scroll() {
        float& y = Content().anchoredPosition.y;
        y += 23;
        if (y > rowHeight * songCount) y = 0;
    }

    static Stage& Get() {
        static Stage stage;
        return stage;
    }
};

// The whole frame of the app (every component, the list's placement and the rows it binds again)
// while the list of 1,000 rows scrolls.
void BM_ScrollFrame(benchmark::State& state) {
    Stage& s = Stage::Get();
    engine::World& world = s.app->GetWorld();
    for (int i = 0; i < 200; ++i) { // every row's texts and buffers met once
        s.Scroll();
        world.Step();
    }
    long frames = 0, allocated = 0;
    for (auto _ : state) {
        s.Scroll();
        const long before = allocations.load();
        counting = true;
        world.Step();
        counting = false;
        allocated += allocations.load() - before;
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(allocated) / double(frames);
    state.counters["rows"] = double(s.Page().rows.size());
    state.counters["views"] = double(s.Page().clipsAdaptorList->sampleCount);
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMicrosecond);

// The list's own pass: placing its views and binding those whose row changed.
void BM_ScrollPlacement(benchmark::State& state) {
    Stage& s = Stage::Get();
    navaz::UI_AdaptorList& list = *s.Page().clipsAdaptorList;
    for (auto _ : state) {
        s.Scroll();
        list.LateUpdate();
    }
}
BENCHMARK(BM_ScrollPlacement)->Unit(benchmark::kMicrosecond);

// What the renderer is handed for such a frame (painting it is the renderer's business): the
// list of each scrolled frame built, the scroll and the step untimed.
void ScrolledDrawLists(benchmark::State& state, engine::render::DrawList& list) {
    Stage& s = Stage::Get();
    engine::render::SceneRenderer scene;
    for (auto _ : state) {
        state.PauseTiming();
        s.Scroll();
        s.app->GetWorld().Step();
        state.ResumeTiming();
        scene.Build(s.app->GetScene(), list);
        benchmark::DoNotOptimize(list.Vertices().data());
    }
}

void BM_ScrollDrawList(benchmark::State& state) {
    engine::render::DrawList list;
    ScrolledDrawLists(state, list);
    state.counters["commands"] = double(list.Commands().size());
}
BENCHMARK(BM_ScrollDrawList)->Unit(benchmark::kMicrosecond);

// The same without the keyboard's 3D stage, which is drawn behind the opaque page too.
void BM_ScrollDrawListNoStage(benchmark::State& state) {
    engine::render::DrawList list;
    engine::Node* stage = Stage::Get().app->GetScene().Find("Stage");
    stage->SetActive(false);
    ScrolledDrawLists(state, list);
    stage->SetActive(true);
}
BENCHMARK(BM_ScrollDrawListNoStage)->Unit(benchmark::kMicrosecond);

// From the online button to the first frame drawn (the offscreen software renderer) with the rows of
// "BestMusicsOfWeek" (200 rows, not in the answer cache), against the local service. Frames follow each other
// without a pause: in the app an answer also waits for the next frame's drain (up to 25 ms at 40 frames a
// second).
void BM_OpenPageToFirstRows(benchmark::State& state) {
    Stage& s = Stage::Get();
    double toRows = 0;
    for (auto _ : state) {
        navaz::MenuManager::StaticOpenPage("MainMenu");
        s.app->Step(20);
        for (const auto& e : std::filesystem::directory_iterator(s.dir / "cache"))
            if (e.path().filename().string().rfind("cache_", 0) == 0) std::filesystem::remove(e.path());
        const auto start = Clock::now();
        navaz::MenuManager::p->GoToOnline();
        s.Until([&] { return !s.Page().rows.empty(); }, "rows");
        s.app->Step(); // the views bound after the answer's frame
        toRows += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        s.app->Render();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (s.Page().type != "BestMusicsOfWeek" || s.Page().rows.size() != 200)
            state.SkipWithError("not the first page of the week");
        s.Idle();
    }
    state.counters["rows_bound_ms"] = toRows / double(state.iterations());
}
BENCHMARK(BM_OpenPageToFirstRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
