// The song player's costs on a long song (5,000 notes, about ten minutes, chords and long notes
// among them): one frame of playback (the lane step, its five passes and the keys they press
// and release), the start of a playback (sort, content check, the 5,000 markers built), and a
// three-minute song rendered to Ogg Vorbis through the keyboard on the offline audio device.
#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "app/HeadlessApp.h"
#include "app/SongRender.h"
#include "common/KeyboardReady.h"
#include "common/TempDir.h"
#include "engine/World.h"
#include "instrument/OrgManager.h"
#include "recording/OrgRecordManager.h"

namespace {

using navaz::OrgRecordManager;
using navaz::RecordClip;

// `count` notes, eight a second, over three octaves, every fourth a chord of three and every
// twentieth held for two seconds.
RecordClip LongSong(int count, float notesPerSecond = 8) {
    RecordClip c;
    const int scale[] = {0, 2, 4, 5, 7, 9, 11};
    float t = 0;
    int made = 0;
    for (int i = 0; made < count; ++i) {
        const int key = 7 + scale[i % 7] + 12 * ((i / 7) % 3);
        c.AddNote({key, t, i % 20 == 0 ? 2.0f : 0.2f});
        ++made;
        for (int k = 1; k < 3 && i % 4 == 0 && made < count; ++k, ++made)
            c.AddNote({key + 4 * k, t, 0.4f});
        t += 1 / notesPerSecond;
    }
    c.clipLength = t + 2;
    return c;
}

struct App {
    TempDir root{"bench-player"};
    std::ostringstream quiet;
    std::unique_ptr<navaz::HeadlessApp> app;
    App() {
        navaz::AppSettings s = KeyboardSettings(root.path);
        app = std::make_unique<navaz::HeadlessApp>(s, quiet);
        StepUntilKeyboardReady(*app, 20000, std::chrono::microseconds(100));
        app->Step(90);
    }
    OrgRecordManager& Rec() { return *OrgRecordManager::P; }
    void Play(const RecordClip& c) {
        Rec().SetClip(c);
        Rec().StartRoutine(Rec().IEPlay(std::string(), false));
    }
};

// One frame of the controller while the song plays, taken at every point of the song in turn.
void BM_PlaybackFrame5000Notes(benchmark::State& state) {
    App a;
    const RecordClip song = LongSong(5000);
    a.Play(song);
    long frames = 0;
    for (auto _ : state) {
        a.Rec().Update();
        ++frames;
        if (a.Rec().status != OrgRecordManager::Status::Playing) {
            state.PauseTiming();
            a.app->Step(); // the old markers go
            a.Play(song);
            state.ResumeTiming();
        }
    }
    state.counters["notes"] = 5000;
    state.counters["song_frames"] = double(song.clipLength * 40);
}
BENCHMARK(BM_PlaybackFrame5000Notes)->Unit(benchmark::kMicrosecond);

// A whole app frame during that playback, mix of the offline device included, for scale.
void BM_AppFramePlaying5000Notes(benchmark::State& state) {
    App a;
    const RecordClip song = LongSong(5000);
    a.Play(song);
    for (auto _ : state) {
        a.app->Step();
        if (a.Rec().status != OrgRecordManager::Status::Playing) {
            state.PauseTiming();
            a.app->Step();
            a.Play(song);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_AppFramePlaying5000Notes)->Unit(benchmark::kMicrosecond);

// From the play request to the lane standing: sorted lists, content check, 5,000 markers.
void BM_StartPlayback5000Notes(benchmark::State& state) {
    App a;
    const RecordClip song = LongSong(5000);
    int markers = 0;
    for (auto _ : state) {
        a.Play(song);
        state.PauseTiming();
        if (a.Rec().status != OrgRecordManager::Status::Playing) state.SkipWithError("did not start");
        markers = 0;
        for (auto* m : a.Rec()._notes_objects)
            markers += m != nullptr;
        a.Rec().Stop(false);
        a.Rec().Clear();
        a.app->Step();
        state.ResumeTiming();
    }
    state.counters["markers"] = markers;
}
BENCHMARK(BM_StartPlayback5000Notes)->Unit(benchmark::kMillisecond);

// Three minutes of song to Ogg Vorbis: wall time per run, and how many times faster than the
// song lasts ("x_realtime").
void BM_RenderThreeMinutesToOgg(benchmark::State& state) {
    TempDir root("bench-render");
    const RecordClip song =
        LongSong(810, 3); // three steps a second (a third of them chords) for three minutes
    double sound = 0, wall = 0;
    for (auto _ : state) {
        auto r = navaz::SongRender::Render(song, root / "out.ogg");
        if (!r) {
            state.SkipWithError(r.Error().message.c_str());
            break;
        }
        sound += r->songSeconds;
        wall += r->renderSeconds;
        state.SetIterationTime(r->renderSeconds);
    }
    state.counters["song_s"] = sound / double(state.iterations());
    state.counters["x_realtime"] = wall > 0 ? sound / wall : 0;
}
BENCHMARK(BM_RenderThreeMinutesToOgg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
