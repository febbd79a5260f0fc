// Encode and decode of a 10,000-note song with 200 events, with the peak heap of a decode
// against the clip's own size in memory; load and save of a 300-entry save store.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "base/ServiceRegistry.h"
#include "common/TempDir.h"
#include "formats/NrbfReader.h"
#include "formats/NrbfWriter.h"
#include "persistence/SaveSystem.h"
#include "recording/RecordClip.h"

namespace {

// Bytes now held through this program's operator new, measured by malloc_usable_size, which may
// exceed the size asked for.
std::atomic<size_t> liveBytes{0};
// Highest liveBytes seen since a benchmark last set it; DecodeClip lowers it to the current level
// before each parse.
std::atomic<size_t> peakBytes{0};

// Adds the block and raises the peak if needed. A failed exchange reloads peak with the current
// value, so the loop ends as soon as another thread has stored a peak at least as high, and a
// lower value never replaces a higher one.
void Track(void* p) {
    const size_t now = liveBytes += malloc_usable_size(p);
    size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}

} // namespace

void* operator new(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    Track(p);
    return p;
}
// The replacement pair allocates with malloc, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    if (!p) return;
    // The size must be asked for while the block is still allocated, and by the same measure Track
    // added, or liveBytes would drift.
    liveBytes -= malloc_usable_size(p);
    std::free(p);
}
// Forwards to the unsized form so that the subtraction happens in one place; the size passed in is
// the requested one, not the usable one.
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}
#pragma GCC diagnostic pop

namespace {

using navaz::RecordClip;

// The content is the same on each call, so encode and decode runs are comparable. Notes start
// every 0.05 up to 499.95 and events every 2.5 up to 497.5, all within the clip length of 500.
RecordClip BigClip() {
    RecordClip clip;
    clip.name = "آهنگ آزمایشی";
    static const char* names[] = {"SAZ", "RITM", "ACORD", "PAD", "PITCH", "KEYSCROLL", "ACT"};
    for (int i = 0; i < 10000; ++i)
        clip.AddNote({10 + i % 48, i * 0.05f, 0.2f + (i % 7) * 0.01f});
    for (int i = 0; i < 200; ++i)
        clip.AddEvent({i * 2.5f, names[i % 7], i % 7 == 4 ? "1.02" : "item_" + std::to_string(i % 12)});
    clip.clipLength = 500.0f;
    return clip;
}

// Uses capacity rather than size, because that is what the vectors and strings really reserve.
size_t InMemorySize(const RecordClip& clip) {
    size_t n = sizeof(RecordClip) + clip.notes.capacity() * sizeof(RecordClip::Note) +
               clip.events.capacity() * sizeof(RecordClip::Event);
    // Assumes libstdc++ strings, which keep up to 15 characters inside the object. A larger
    // capacity means a heap block with one more byte for the terminator; "item_11" therefore adds
    // nothing here.
    auto heap = [](const RecordClip::Text& s) { return s && s->capacity() > 15 ? s->capacity() + 1 : 0; };
    n += heap(clip.name);
    for (const auto& e : clip.events)
        n += heap(e.name) + heap(e.value);
    return n;
}

void ClipEncode(benchmark::State& state) {
    const RecordClip clip = BigClip();
    size_t bytes = 0;
    for (auto _ : state) {
        auto out = clip.GetBytes();
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["file_bytes"] = double(bytes);
}
BENCHMARK(ClipEncode)->Unit(benchmark::kMicrosecond);

// Measures what Parse adds on top of the memory already live. The input bytes are part of base,
// and the clip is destroyed at the end of each turn, so it does not raise the next base. The
// largest peak of all turns is kept.
void DecodeClip(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    size_t clipSize = 0, peak = 0;
    for (auto _ : state) {
        const size_t base = liveBytes.load();
        // Without this the peak of an earlier turn, or of building the song, would be taken for
        // this parse's.
        peakBytes = base;
        RecordClip clip = RecordClip::Parse(bytes);
        peak = std::max(peak, peakBytes.load() - base);
        clipSize = InMemorySize(clip);
        benchmark::DoNotOptimize(clip.notes.data());
    }
    state.counters["clip_bytes"] = double(clipSize);
    state.counters["peak_heap_bytes"] = double(peak);
    // A ratio near 1 means that parsing needs little beyond the finished clip; 2 would mean as
    // much again in temporary memory.
    state.counters["peak_over_clip"] = double(peak) / double(clipSize);
}

void ClipDecode(benchmark::State& state) {
    // The song is built and encoded before the call, outside the timed loop.
    DecodeClip(state, BigClip().GetBytes());
}
BENCHMARK(ClipDecode)->Unit(benchmark::kMicrosecond);

// The same song as a .NET writer that gives types only when needed writes it: class records
// without member types, the primitives raw.
void ClipDecodeUntyped(benchmark::State& state) {
    auto graph = formats::NrbfReader::Read(BigClip().GetBytes());
    if (!graph) {
        state.SkipWithError(graph.Error().message.c_str());
        return;
    }
    // Clearing the flag on every class before writing the graph again yields the untyped input;
    // the decode loop is the same as for the typed one.
    for (auto& c : graph->classes)
        c.hasTypes = false;
    DecodeClip(state, formats::NrbfWriter::Write(*graph));
}
BENCHMARK(ClipDecodeUntyped)->Unit(benchmark::kMicrosecond);

// A save store in a temporary folder. Members are initialised before the constructor body, so the
// folder exists when the wiring takes its path, and they are destroyed in reverse, the registry
// before the folder.
class Store {
  public:
    Store() {
        // SaveSystem's calls take no folder or device, so the wiring has to be in place before the
        // first Load.
        auto& wiring = services.Emplace<navaz::SaveSystem::Wiring>();
        wiring.dataFolder = folder.path;
        wiring.deviceId = [] { return std::string("bench-device"); };
        navaz::SaveSystem::Load();
        for (int i = 0; i < 300; ++i)
            navaz::SaveSystem::SetString("IsUnlock_OrgProfile_item" + std::to_string(i),
                                         std::to_string(i % 2));
        navaz::SaveSystem::Save();
    }
    TempDir folder{"bench-save"};
    base::ServiceRegistry services;
};

void SaveStoreLoadSave(benchmark::State& state) {
    Store store;
    for (auto _ : state) {
        // Drops the state in memory first, so each turn starts afresh from the load.
        navaz::SaveSystem::Reset();
        navaz::SaveSystem::Load();
        // Setting the same key to the same value keeps the store from growing from turn to turn.
        navaz::SaveSystem::SetInt("coins", 10);
        benchmark::DoNotOptimize(navaz::SaveSystem::Save());
    }
    state.counters["file_bytes"] = double(std::filesystem::file_size(navaz::SaveSystem::SavePath()));
}
BENCHMARK(SaveStoreLoadSave)->Unit(benchmark::kMicrosecond);

// The same without the disk: decode and encode of the record alone.
void SaveStoreDecodeEncode(benchmark::State& state) {
    Store store;
    navaz::SaveSystem::Load();
    // Encoded once outside the loop, so each turn decodes identical bytes and then encodes the
    // record it just got.
    const auto bytes = navaz::SaveSystem::Encode(*navaz::SaveSystem::save);
    for (auto _ : state) {
        auto record = navaz::SaveSystem::Decode(bytes);
        auto out = navaz::SaveSystem::Encode(*record);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(SaveStoreDecodeEncode)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
