// The keyboard's two costs a player feels: how long the app takes from a cold start until
// the keyboard is ready (sound set loaded into the pool, touch on), and what one frame
// costs while sixteen released notes fade (their envelopes, the 1/12 s volume pushes, the
// touch step and the keys' springs), without the audio thread's mixing.

#include <benchmark/benchmark.h>

#include "app/HeadlessApp.h"
#include "app/scene/KeyboardScene.h"
#include "base/ServiceRegistry.h"
#include "common/KeyboardReady.h"
#include "common/TempDir.h"
#include "engine/World.h"
#include "instrument/KeyboardRange.h"
#include "instrument/KeyboardTouchManager.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgKeyAudio.h"
#include "instrument/OrgManager.h"
#include "persistence/CatalogueLoader.h"
#include "persistence/OrgEffect.h"
#include "persistence/OrgProfile.h"
#include "persistence/SaveSystem.h"
#include "platform/Log.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/NullAudioDevice.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

// From nothing to "keyboard ready": platform, App scene, catalogue, the default sound set's
// sixteen samples decoded into a fresh pool one after another, touch enabled. Frames run
// back to back on the manual clock; the figure is wall time.
void BM_ColdStartToKeyboardReady(benchmark::State& state) {
    const TempDir root("bench-cold");
    std::ostringstream quiet;
    for (auto _ : state) {
        navaz::AppSettings s = KeyboardSettings(root.path);
        const auto t0 = std::chrono::steady_clock::now();
        navaz::HeadlessApp app(s, quiet);
        long frames = 0;
        while (!(navaz::OrgManager::instance && navaz::OrgManager::instance->KeyboardReady()) &&
               frames < 100000) {
            app.Step();
            ++frames;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        state.counters["frames"] = double(frames);
        if (!navaz::OrgManager::instance || !navaz::OrgManager::instance->KeyboardReady())
            state.SkipWithError("never ready");
    }
}
BENCHMARK(BM_ColdStartToKeyboardReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

class QuietLog : public platform::Log {
  protected:
    void WriteLine(platform::LogLevel, std::string_view) override {}
};

// The keyboard scene alone on a world, with the audio engine pulling on the null device.
void BM_FrameWhile16VoicesFade(benchmark::State& state) {
    const TempDir root("bench-fade");
    auto catalogue =
        navaz::CatalogueLoader::LoadFile(std::filesystem::path(NAVAZ_ASSETS_DIR) / "catalogue.json",
                                         NAVAZ_ASSETS_DIR, navaz::KeyboardRange::KeyCount);
    if (!catalogue) {
        state.SkipWithError(catalogue.Error().message.c_str());
        return;
    }
    QuietLog log;
    platform::AudioEngine audio(std::make_unique<platform::NullAudioDevice>(256), &log);
    audio.Start();
    {
        engine::World world;
        world.GetScene().Services().Emplace<navaz::SaveSystem::Wiring>().dataFolder = root.path;
        world.GetScene().Services().Publish(navaz::ValueResources::instance, **catalogue);
        navaz::SaveSystem::Load();
        world.AddCompletionDrain([&] { audio.DrainCompletions(); });
        navaz::KeyboardScene::Services services{&audio, &log, NAVAZ_ASSETS_DIR, false};
        navaz::OrgManager& m = navaz::KeyboardScene::Build(world.GetScene(), services, **catalogue);
        while (!m.KeyboardReady()) {
            world.Step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // A slow linear fade, so all sixteen stay sounding through the measurement.
        navaz::OrgEffect& e = *m.currentProfile->effect;
        e.closeSpeed = 0.01f;
        e.lerpMode = false;
        auto strike = [&] {
            for (int k = 0; k < 16; ++k)
                m.IdToOrgKey(13 + k)->RecorderPressStatusEvent(true);
            for (int k = 0; k < 16; ++k)
                m.IdToOrgKey(13 + k)->RecorderPressStatusEvent(false);
        };
        strike();
        long frames = 0;
        for (auto _ : state) {
            world.Step();
            if (++frames % 3000 == 0) strike(); // never let them reach silence
        }
        int sounding = 0;
        for (auto* v : navaz::OrgKeyAudio::list)
            sounding += v->isPlaying ? 1 : 0;
        state.counters["sounding"] = sounding;
    }
}
BENCHMARK(BM_FrameWhile16VoicesFade)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
