// Cost of the mix and of loading a sound set.
//   BM_Mix: 16 resampled pool streams + 3 voices (one through the "Rhythm" group with the
//           tempo stretcher) per 256-frame buffer; the "RTF" counter is CPU time per second
//           of audio (target ≤ 0.02). BM_MixGliding: the same with every stream's level
//           changing about ten times a second, as releasing and swelling keys push it.
//           BM_MixRetuning: the chord voice follows the rhythm's bars (the "Chord" group
//           stretched at 1.2 × 0.988, locked to the rhythm) and every stream's rate glides to a
//           new tuning about ten times a second, as held keys do when the strip is played.
//           Each is run with the player's output stage (headroom and look-ahead limiter,
//           "/1") and without it ("/0"); BM_Limiter is the limiter alone on a loud 128-frame
//           buffer (the default device size), its "RTF" the share of a core it takes.
//   BM_LoadSoundSet: a fresh pool loads a 12-file set (about 2 s each) and reports every
//           file; wall time (target < 150 ms). BM_LoadPackagedSet does the same with the
//           first packaged instrument folder found under assets/Sonavir/.

#include "OggWriter.h"
#include "common/TempDir.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioVoice.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/audio/PeakLimiter.h"
#include "platform/audio/SoundPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <thread>

#include <time.h>

namespace {

namespace fs = std::filesystem;
constexpr int Rate = 48000;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Twelve ~2 s mono notes with a decay, like a key sample set, written once per run.
const fs::path& GeneratedSet() {
    static const TempDir folder("audio-bench");
    static const fs::path dir = [] {
        const fs::path& d = folder.path;
        fs::create_directories(d / "set");
        for (int i = 0; i < 12; ++i) {
            auto note = audiotest::Sine(130.81 * std::pow(2.0, i * 4 / 12.0), 2.0, 0.5f);
            for (std::size_t k = 0; k < note.size(); ++k)
                note[k] *= float(std::exp(-2.0 * k / Rate));
            audiotest::WriteOgg(d / "set" / ("n" + std::to_string(i) + ".ogg"), note, 1, Rate);
        }
        std::vector<float> ritm;
        for (float v : audiotest::Sine(110, 2.0, 0.3f))
            ritm.insert(ritm.end(), {v, 0.8f * v});
        audiotest::WriteOgg(d / "ritm.ogg", ritm, 2, Rate);
        return d;
    }();
    return dir;
}

std::vector<std::string> SetFiles(const fs::path& root, const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(root / folder))
        if (e.path().extension() == ".ogg") files.push_back((folder / e.path().filename()).string());
    std::sort(files.begin(), files.end());
    if (files.size() > 12) files.resize(12);
    return files;
}

void LoadAll(benchmark::State& state, const fs::path& root, const std::vector<std::string>& files) {
    platform::AudioEngine engine(std::make_unique<platform::OfflineAudioDevice>(256));
    engine.Start();
    for (auto _ : state) {
        platform::SoundPool pool(engine, 16, root);
        int done = 0, failed = 0;
        pool.onLoadComplete = [&](int, bool ok) {
            ++done;
            failed += !ok;
        };
        for (const auto& f : files)
            pool.Load(f);
        while (done < int(files.size())) {
            engine.DrainCompletions();
            if (done < int(files.size())) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (failed) state.SkipWithError("a file failed to load");
    }
    state.counters["files"] = double(files.size());
}

void BM_LoadSoundSet(benchmark::State& state) {
    LoadAll(state, GeneratedSet(), SetFiles(GeneratedSet(), "set"));
}
BENCHMARK(BM_LoadSoundSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_LoadPackagedSet(benchmark::State& state) {
    const fs::path root = NAVAZ_ASSETS_DIR;
    std::vector<std::string> files;
    std::error_code ec;
    if (fs::is_directory(root / "Sonavir", ec))
        for (const auto& e : fs::directory_iterator(root / "Sonavir"))
            if (e.is_directory() && (files = SetFiles(root, fs::relative(e.path(), root))).size() >= 12)
                break;
    if (files.size() < 12) {
        state.SkipWithError("no packaged instrument folder with 12 files yet");
        for (auto _ : state) {
        }
        return;
    }
    LoadAll(state, root, files);
}
BENCHMARK(BM_LoadPackagedSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// gliding: every stream gets a new level every 19 buffers (about 1/10 s, as a key voice
// pushes its envelope), staggered, so all of them are always gliding between two levels.
enum class Load { Plain, Gliding, Retuning };
void Mix(benchmark::State& state, Load load) {
    const bool gliding = load == Load::Gliding;
    auto owned = std::make_unique<platform::OfflineAudioDevice>(256);
    auto* device = owned.get();
    platform::AudioEngine engine(std::move(owned), nullptr,
                                 state.range(0) ? platform::MixOutput{} : platform::MixOutput::Unity());
    engine.Start();
    platform::SoundPool pool(engine, 16, GeneratedSet());
    int loaded = 0;
    pool.onLoadComplete = [&](int, bool) { ++loaded; };
    std::vector<int> files;
    for (const auto& f : SetFiles(GeneratedSet(), "set"))
        files.push_back(pool.Load(f));
    std::shared_ptr<const platform::AudioClip> ritm;
    engine.LoadClipAsync(GeneratedSet() / "ritm.ogg", [&](platform::AudioClipResult r) { ritm = r.clip; });
    while (loaded < int(files.size()) || !ritm) {
        engine.DrainCompletions();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<int> streams;
    for (int i = 0; i < 16; ++i) // every stream resampled
        streams.push_back(pool.Play(files[i % files.size()], 0.05f, -1, 1, -1, 0.55f + 0.09f * i));

    platform::AudioVoice rhythm(engine), chord(engine), pad(engine);
    rhythm.SetOutputGroup("Rhythm");
    engine.Mixer().SetFloat("Pitch", 1.2f);
    engine.Mixer().SetFloat("PitchShifter", 0.8f);
    chord.SetOutputGroup("Chord");
    pad.SetOutputGroup("Pad");
    if (load == Load::Retuning) {
        rhythm.SetBarFrames(Rate / 4.0);
        chord.FollowBars(&rhythm, 0.988);
    }
    for (auto* v : {&rhythm, &chord, &pad}) {
        v->SetClip(ritm);
        v->SetLoop(true);
        v->SetVolume(0.2f);
        v->Play();
    }
    std::vector<float> buffer(2 * 256);
    device->Render(buffer.data(), 256); // the stretcher fills up once

    const double cpu0 = ThreadCpuSeconds();
    std::int64_t buffers = 0;
    for (auto _ : state) {
        if (gliding)
            for (int i = 0; i < 16; ++i)
                if ((buffers + i) % 19 == 0)
                    pool.SetVolume(streams[i], 0.02f + 0.002f * float((buffers / 19 + i) % 16));
        if (load == Load::Retuning)
            for (int i = 0; i < 16; ++i)
                if ((buffers + i) % 19 == 0)
                    pool.SetRate(streams[i], (0.55f + 0.09f * i) * (buffers / 19 % 2 ? 0.971f : 1.0f));
        ++buffers;
        device->Render(buffer.data(), 256);
        benchmark::DoNotOptimize(buffer.data());
    }
    // CPU seconds spent per second of sound: the share of one core the mix takes.
    state.counters["RTF"] = (ThreadCpuSeconds() - cpu0) / (double(state.iterations()) * 256 / Rate);
    engine.DrainCompletions();
}
void BM_Mix(benchmark::State& state) {
    Mix(state, Load::Plain);
}
BENCHMARK(BM_Mix)->Unit(benchmark::kMicrosecond)->Arg(1)->Arg(0);
void BM_MixGliding(benchmark::State& state) {
    Mix(state, Load::Gliding);
}
BENCHMARK(BM_MixGliding)->Unit(benchmark::kMicrosecond)->Arg(1)->Arg(0);

// The limiter alone, turning down a loud chord: the worst case, every frame limited.
void BM_Limiter(benchmark::State& state) {
    constexpr int Frames = 128;
    std::vector<float> loud(2 * Rate);
    for (int i = 0; i < Rate; ++i) {
        const double t = double(i) / Rate;
        const float v = float(1.6 * (std::sin(2 * M_PI * 130.8 * t) + std::sin(2 * M_PI * 164.8 * t)));
        loud[2 * i] = v;
        loud[2 * i + 1] = 0.9f * v;
    }
    platform::PeakLimiter limiter;
    std::vector<float> buffer(2 * Frames);
    std::size_t at = 0;
    const double cpu0 = ThreadCpuSeconds();
    for (auto _ : state) {
        std::copy_n(loud.begin() + std::ptrdiff_t(2 * at), 2 * Frames, buffer.begin());
        at = (at + Frames) % (Rate - Frames);
        for (int i = 0; i < Frames; ++i)
            limiter.Process(buffer[2 * i], buffer[2 * i + 1]);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["RTF"] = (ThreadCpuSeconds() - cpu0) / (double(state.iterations()) * Frames / Rate);
}
BENCHMARK(BM_Limiter)->Unit(benchmark::kMicrosecond);
void BM_MixRetuning(benchmark::State& state) {
    Mix(state, Load::Retuning);
}
BENCHMARK(BM_MixRetuning)->Unit(benchmark::kMicrosecond)->Arg(1)->Arg(0);

} // namespace

BENCHMARK_MAIN();
