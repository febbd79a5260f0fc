// Frame cost of the engine's step, and heap allocations per frame (counted through the
// global allocator of this program).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>

#include "base/ServiceRegistry.h"
#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/ManualClock.h"
#include "engine/Physics.h"
#include "engine/Routine.h"
#include "engine/World.h"

namespace {
// Counts calls to operator new, not bytes, and is never reset. Each benchmark therefore reads it
// before its loop and reports only the difference.
std::atomic<long> allocations{0};
}

// The replacements pair malloc with free, which gcc cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    // Relaxed order is enough, since only the total matters and no other data is published through
    // it.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null without having failed, so an empty request asks for one byte and
    // null can only mean that memory ran out.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Gives the step something to update: with a deltaTime of 1/40 each call turns the node by 90 / 40
// = 2.25 about z.
class Spinner : public engine::Component {
  public:
    void Update() override { GetNode().Rotate({0, 0, 90 * GetTime().deltaTime}); }
};

class Waiter : public engine::Component {
  public:
    // Never finishes: each resumption suspends again at once, so the number of running routines
    // stays constant for the closing check.
    engine::Routine EveryFrame() {
        for (;;)
            co_await engine::NextFrame{};
    }
};

// Allocations per frame over the timed loop, as a counter.
template <class F> void TimeFrames(benchmark::State& state, engine::World& world, F&& check) {
    // These steps run before the counter is read, so what the first frames allocate while lists
    // grow is left out of the per-frame figure.
    for (int i = 0; i < 5; ++i)
        world.Step(); // warm the lists
    long before = allocations.load();
    int64_t frames = 0;
    for (auto _ : state) {
        world.Step();
        ++frames;
    }
    // The guard avoids dividing by zero when the loop ran no frame.
    state.counters["allocs_per_frame"] = frames ? double(allocations.load() - before) / double(frames) : 0.0;
    // Runs after the timed loop, so checking the scene costs the measurement nothing, yet it can
    // still mark the result as an error.
    check();
}

void BM_FrameStep_1000Nodes_100Components(benchmark::State& state) {
    engine::World world;
    world.SetClock(std::make_unique<engine::ManualClock>(1.0 / 40));
    engine::Scene& scene = world.GetScene();
    // Ten branches of a hundred nodes, like a keyboard with its parts; every tenth node
    // carries an updating component.
    int made = 0;
    auto place = [&](engine::Node& n) {
        // The count runs across branches, so nodes 0, 10, ... 990 get a Spinner: 100 in all.
        // Branch roots are nodes 0, 100, ... 900, so each root carries one.
        if (made++ % 10 == 0) n.AddComponent<Spinner>();
    };
    for (int b = 0; b < 10; ++b) {
        engine::Node& branch = scene.CreateNode("branch");
        place(branch);
        engine::Node* at = &branch;
        for (int i = 0; i < 99; ++i) {
            // Builds chains of three: child 0 hangs from the branch, 1 from 0, 2 from 1, then 3
            // from the branch again. Nodes end up at most three levels below their branch, and 1 +
            // 99 per branch makes 1000.
            engine::Node& n = (i % 3 == 0 ? branch : *at).CreateChild("n");
            place(n);
            at = &n;
        }
    }
    // A wrong node count or update list would make the timing describe another scene, so it is
    // reported as an error instead.
    TimeFrames(state, world, [&] {
        if (made != 1000 || scene.StepListSize(engine::detail::StepUpdate) != 100)
            state.SkipWithError("wrong scene size");
    });
}
BENCHMARK(BM_FrameStep_1000Nodes_100Components)->Unit(benchmark::kMicrosecond);

void BM_FrameStep_10000RoutinesWaitingOneFrame(benchmark::State& state) {
    engine::World world;
    world.SetClock(std::make_unique<engine::ManualClock>(1.0 / 40));
    engine::Scene& scene = world.GetScene();
    for (int n = 0; n < 100; ++n) {
        auto& w = scene.CreateNode("waiter").AddComponent<Waiter>();
        // 100 waiters with 100 routines each give the 10,000 that the check expects, all due again
        // on each step.
        for (int r = 0; r < 100; ++r)
            w.StartRoutine(w.EveryFrame());
    }
    TimeFrames(state, world, [&] {
        if (scene.Routines().RunningCount() != 10000) state.SkipWithError("routines ended");
    });
}
BENCHMARK(BM_FrameStep_10000RoutinesWaitingOneFrame)->Unit(benchmark::kMicrosecond);

// The world is never stepped here; the loop times only building the ray from a screen point and
// casting it.
void BM_TouchRaycast_60Keys(benchmark::State& state) {
    engine::World world;
    engine::Scene& scene = world.GetScene();
    auto& cam = scene.CreateNode("cam").AddComponent<engine::Camera>();
    cam.GetNode().SetLocalPosition({0, 3, -4});
    cam.GetNode().SetLocalEulerAngles({35, 0, 0});
    for (int k = 0; k < 60; ++k) {
        engine::Node& key = scene.CreateNode("key");
        // Keys sit 0.25 apart from x = -7.5 to 7.25 and are 0.23 wide, leaving gaps of 0.02, so a
        // ray can also pass between two of them.
        key.SetLocalPosition({(k - 30) * 0.25f, 0, 0});
        // Must match the layer in the mask given to Raycast, or no key could be hit.
        key.SetLayer(8);
        key.AddComponent<engine::BoxCollider>().size = {0.23f, 0.2f, 1.5f};
    }
    float x = 0;
    int hits = 0;
    for (auto _ : state) {
        engine::RaycastHit hit;
        hits += engine::Physics::Raycast(scene, cam.ScreenPointToRay(engine::Vector2{x, 300}), hit, 40,
                                         engine::Physics::LayerMask(8));
        // Sweeps the touch across the screen in steps of 7: 0, 7, ... 1274, 1281, then back to 0,
        // so the casts do not repeat a single point.
        x = x > 1280 ? 0 : x + 7;
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_TouchRaycast_60Keys);

// A key press asks its scene's registry for the recorder's link; the registry holds about as
// many entries as the app's. Counts heap allocations per look-up (there must be none).
template <int N> struct Entry {};
// The fold emplaces one entry per index, and each Entry<N> is a distinct type, hence a separate
// registration.
template <int... N> void ProvideAll(base::ServiceRegistry& r, std::integer_sequence<int, N...>) {
    (r.Emplace<Entry<N>>(), ...);
}
void BM_ServiceLookup_OnAKeyPress(benchmark::State& state) {
    engine::World world;
    base::ServiceRegistry& services = world.GetScene().Services();
    ProvideAll(services, std::make_integer_sequence<int, 24>{});
    // Read after the registry is filled, so registration's own allocations do not count as
    // look-ups.
    const long before = allocations.load();
    long found = 0;
    for (auto _ : state)
        found += services.Find<Entry<17>>() != nullptr;
    benchmark::DoNotOptimize(found);
    state.counters["allocs_per_lookup"] =
        double(allocations.load() - before) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_ServiceLookup_OnAKeyPress);

} // namespace

BENCHMARK_MAIN();
