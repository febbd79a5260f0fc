// The online client as a page uses it, against a real navaz-service on loopback with 1,000
// published songs: a list page answered from the answer cache, and API calls one after another
// (start of the call routine to its onSucess, the world stepping in between as frames would).
// Counters: mean and p99 per call in milliseconds, and the answer's size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <numeric>
#include <sstream>

#include "Service.h"
#include "ServiceProcess.h"
#include "base/ServiceRegistry.h"
#include "common/StoreSeed.h"
#include "engine/ManualClock.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "online/Cache.h"
#include "online/OrgNetworkManager.h"
#include "persistence/SaveSystem.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/http/CurlHttpClient.h"

namespace {

using Clock = std::chrono::steady_clock;
using navaz::ApiRequest;
using navaz::OrgNetworkManager;

// Five times the 200 songs that NewSongsPage1 asks for, so the first page cannot run short of
// seeded songs.
constexpr int songCount = 1000;

// Everything both benchmarks share. The member order matters: members are destroyed in reverse, so
// the world goes before the HTTP client, device, files and log it was given, and the temporary
// folder goes last, after the service process that works in it.
struct Stage {
    TempDir dir{"online-bench"};
    std::unique_ptr<servicetest::ServiceProcess> service;
    std::ostringstream logText;
    platform::StreamLog log{logText};
    std::unique_ptr<platform::DesktopFiles> files;
    std::unique_ptr<platform::DesktopDevice> device;
    platform::CurlHttpClient http;
    engine::World world;
    engine::Component* page = nullptr;

    // The store is filled before the service starts on the same folder, and the service must be up
    // before its port can go into apiAddress.
    Stage() {
        Seed();
        service = std::make_unique<servicetest::ServiceProcess>(dir / "service", "bench-key-0123456789");
        if (!service->Start()) throw std::runtime_error("navaz-service did not start");
        files = std::make_unique<platform::DesktopFiles>(
            platform::FolderSettings{dir / "data", dir / "cache", {}}, log);
        device = std::make_unique<platform::DesktopDevice>(*files, log);
        world.SetClock(std::make_unique<engine::ManualClock>(0.025));
        // Answers are handed over from the world's step, so code waiting for one has to keep
        // stepping. The lambda holds this, which ties the world to a Stage that stays where it was
        // built.
        world.AddCompletionDrain([this] { http.Drain(); });
        base::ServiceRegistry& services = world.GetScene().Services();
        services.Provide<platform::Log>(log);
        services.Provide<platform::Files>(*files);
        services.Provide<platform::Device>(*device);
        services.Provide<platform::HttpClient>(http);
        services.Emplace<navaz::SaveSystem::Wiring>().dataFolder = dir / "data";
        auto& network = world.GetScene().CreateNode("OrgNetworkManager").AddComponent<OrgNetworkManager>();
        network.apiAddress = "http://127.0.0.1:" + std::to_string(service->Port()) + "/";
        network.apiKey = service->Key();
        page = &world.GetScene().CreateNode("Page").AddComponent<engine::Component>();
        // The limit is twenty seconds of real time, since Clock is the steady clock and not the
        // manual one the world runs on.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!(OrgNetworkManager::isLogin() && OrgNetworkManager::accountId() != 0) &&
               Clock::now() < deadline)
            world.Step();
        // The log is kept only in memory, so its text travels with the exception to show why login
        // failed.
        if (!OrgNetworkManager::isLogin()) throw std::runtime_error("no login: " + logText.str());
    }

    // Songs straight into the service's store, as its own load bench does.
    void Seed() {
        // Local to Seed, so this handle on the store is gone before the constructor starts the
        // service there.
        auto storage = storeseed::Open(dir / "service");
        std::vector<int64_t> authors;
        for (int a = 0; a < 20; ++a)
            authors.push_back(storeseed::Account(*storage, a, "نوازنده " + std::to_string(a),
                                                 R"({"type":0,"data":"avatar_1"})"));
        storeseed::Songs(*storage, authors, songCount, servicetest::SongBytes(120, "", 60),
                         [](int i) { return "آهنگ شماره " + std::to_string(i); });
    }

    // One call from its start to its answer; false when it failed.
    bool Call(const ApiRequest& request, float cacheTime, size_t* answerBytes = nullptr) {
        // Either callback sets done, but only the answer callback sets ok. A routine that ends
        // without calling either also ends the wait, and the result is then false.
        bool done = false, ok = false;
        engine::RoutineHandle running = page->StartRoutine(OrgNetworkManager::IECallApi(
            request,
            [&](const nlohmann::json& answer) {
                ok = done = true;
                // The size of the answer serialised again from its parsed form, which need not
                // equal the bytes received.
                if (answerBytes) *answerBytes = answer.dump().size();
            },
            [&](const std::string&) { done = true; }, true, true, false, cacheTime));
        while (!done && running.IsRunning())
            world.Step();
        return ok;
    }

    // Built on the first call and kept, so seeding and login happen once for both benchmarks. Each
    // calls it ahead of its loop, which keeps that cost out of the timings.
    static Stage& Get() {
        static Stage stage;
        return stage;
    }
};

// Builds an equal request each time. The cached bench relies on this, because the cache file is
// found from the request's text.
ApiRequest NewSongsPage1() {
    ApiRequest r("GetNewMusics");
    r.Add("page", 1).Add("perPage", 200);
    return r;
}

// A list page the player saw a moment ago: read from its cache file, parsed and handed over
// without a frame passing.
void BM_CachedListPage(benchmark::State& state) {
    Stage& stage = Stage::Get();
    size_t bytes = 0;
    // This first call leaves the cache file that the timed loop then reads.
    if (!stage.Call(NewSongsPage1(), 10, &bytes)) return state.SkipWithError("no first answer");
    const std::filesystem::path file = navaz::Cache::PathOf(NewSongsPage1().ToString());
    int sinceTouch = 0;
    for (auto _ : state) {
        bool served = false;
        engine::RoutineHandle running = stage.page->StartRoutine(OrgNetworkManager::IECallApi(
            NewSongsPage1(), [&](const nlohmann::json& answer) { served = answer.is_object(); }, {}, true,
            true, false, 10));
        // No step is taken in this loop, so the callback must already have run inside
        // StartRoutine. A routine still running would mean it is waiting for something a frame has
        // to bring.
        if (!served || running.IsRunning()) return state.SkipWithError("not served from the cache");
        // Renewing the file's modification time, with the timer stopped, keeps a long run from
        // outliving the cache time of 10.
        if (++sinceTouch == 1000) {
            state.PauseTiming();
            std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now());
            sinceTouch = 0;
            state.ResumeTiming();
        }
    }
    state.counters["answer_bytes"] = double(bytes);
    state.counters["file_bytes"] = double(std::filesystem::file_size(file));
}
BENCHMARK(BM_CachedListPage)->Unit(benchmark::kMicrosecond);

// 100 calls one after another, each waiting for its answer, as a player's session makes them.
void BM_SequentialApiCalls(benchmark::State& state) {
    Stage& stage = Stage::Get();
    const bool list = state.range(0) == 1;
    const ApiRequest request = list ? NewSongsPage1() : ApiRequest("RemoteParams");
    std::vector<double> ms;
    size_t bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            const auto start = Clock::now();
            // The cache time is -1 here, against 10 for the cached page, because the trip to the
            // service is what gets timed.
            if (!stage.Call(request, -1, &bytes)) return state.SkipWithError("a call failed");
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    // The percentiles below index into sorted times. Three iterations give 300 samples, so p50
    // reads index 150 and p99 index 297, with two slower calls above it.
    std::sort(ms.begin(), ms.end());
    state.counters["calls"] = double(ms.size());
    state.counters["mean_ms"] = std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    state.counters["answer_bytes"] = double(bytes);
    state.SetLabel(list ? "GetNewMusics page 1 (200 clips)" : "RemoteParams");
}
// Arg 0 runs RemoteParams and Arg 1 the song list. The time reported per iteration covers 100
// calls, while the _ms counters are per call.
BENCHMARK(BM_SequentialApiCalls)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
