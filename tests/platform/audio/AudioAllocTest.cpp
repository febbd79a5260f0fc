// The audio thread must never allocate: a busy session is mixed while the global
// operator new counts every allocation made on the rendering thread.

#include "OggWriter.h"
#include "common/CountingNew.h"
#include "common/TempDir.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioVoice.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/audio/SoundPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <random>
#include <thread>

using counting_new::allocations;
using counting_new::counting;

namespace {

using namespace audiotest;

TEST(AudioAlloc, MixingABusySessionNeverAllocates) {
    const TempDir dir("alloc");
    ASSERT_TRUE(WriteOgg(dir / "key.ogg", Sine(440, 0.6, 0.3f), 1, 48000));
    ASSERT_TRUE(WriteOgg(dir / "loop.ogg", Sine(480, 0.25, 0.3f), 1, 48000));
    std::vector<float> stereo;
    for (float v : Sine(220, 1.0, 0.3f))
        stereo.insert(stereo.end(), {v, v});
    ASSERT_TRUE(WriteOgg(dir / "ritm.ogg", stereo, 2, 48000));

    auto owned = std::make_unique<platform::OfflineAudioDevice>(256);
    auto* device = owned.get();
    platform::AudioEngine engine(std::move(owned));
    ASSERT_TRUE(engine.Start());
    {
        platform::SoundPool pool(engine, 16, dir.path);
        int loaded = 0;
        pool.onLoadComplete = [&](int, bool ok) { loaded += ok; };
        const int key = pool.Load("key.ogg"), loop = pool.Load("loop.ogg");
        std::shared_ptr<const platform::AudioClip> ritm;
        engine.LoadClipAsync(dir / "ritm.ogg", [&](platform::AudioClipResult r) { ritm = r.clip; });
        for (int i = 0; i < 5000 && (loaded < 2 || !ritm); ++i) {
            engine.DrainCompletions();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(loaded, 2);
        ASSERT_TRUE(ritm);

        // A rhythm's start clip, short enough to hand over to its queued loop while counted.
        const auto start = platform::AudioClip::FromInterleaved(Sine(330, 0.1, 0.3f), 1, 48000, "start");
        platform::AudioVoice rhythm(engine), chord(engine), fx(engine);
        platform::AudioMixerGroup group;
        ASSERT_TRUE(engine.Mixer().FindGroup("Rhythm", group));
        rhythm.SetOutputGroup(group);
        rhythm.SetClip(ritm);
        rhythm.SetLoop(true);
        ASSERT_TRUE(engine.Mixer().FindGroup("Chord", group));
        chord.SetOutputGroup(group);
        chord.SetClip(ritm);
        chord.SetLoop(true);
        // The chord follows the rhythm's quarter-second bars: it waits for a bar line, is
        // stretched with the rhythm's tempo and locked to it.
        rhythm.SetBarFrames(12000);
        chord.FollowBars(&rhythm, 0.9);

        std::vector<float> buffer(2 * 256);
        long during = 0;
        std::mt19937 random(7);
        std::vector<int> streams;
        for (int frame = 0; frame < 2000; ++frame) {
            // What a busy frame of playing asks of the engine (main thread; may allocate).
            const int step = frame % 40;
            if (step == 0) {
                rhythm.SetClip(start);
                rhythm.SetLoop(false);
                rhythm.Play();
                rhythm.Queue(ritm, true);
            }
            if (step == 5) rhythm.PlayQueued();
            if (step == 1) chord.Play();
            if (frame % 3 == 0)
                streams.push_back(pool.Play(frame % 2 ? key : loop, 0.8f, -1, 1, frame % 5 == 0 ? -1 : 0,
                                            0.5f + float(random() % 150) / 100.0f));
            for (int s : streams)
                pool.SetVolume(s, float(random() % 100) / 100.0f);
            // A retuned note glides to its new rate.
            if (!streams.empty() && frame % 2 == 0)
                pool.SetRate(streams.back(), 0.5f + float(random() % 150) / 100.0f);
            if (step == 17)
                chord.FollowBars(frame % 80 ? &rhythm : nullptr, 0.9 + float(random() % 30) / 100.0f);
            if (streams.size() > 20) {
                pool.Stop(streams.front());
                streams.erase(streams.begin());
            }
            if (step == 10) fx.PlayOneShot(ritm, 0.5f);
            if (step == 12) engine.Mixer().SetFloat("Pitch", 0.5f + float(random() % 100) / 100.0f);
            if (step == 13)
                engine.Mixer().SetFloat("PitchShifter",
                                        step % 2 ? 1.0f : 0.5f + float(random() % 150) / 100.0f);
            if (step == 20) engine.Mixer().SetFloat("PitchShifter", 1.0f);
            if (step == 25) pool.PauseAll();
            if (step == 28) pool.ResumeAll();
            if (step == 30) chord.SetVolume(0.2f);
            if (step == 35) engine.SetListenerVolume(frame % 80 ? 0.3f : 1.0f);
            if (step == 38) fx.Stop();
            if (step == 39) fx.Queue(start, false); // nothing sounds: it starts at once
            engine.DrainCompletions();

            counting = true;
            device->Render(buffer.data(), 256);
            counting = false;
            during = allocations.load();
            ASSERT_EQ(during, 0) << "allocated while mixing at frame " << frame;
        }
        (void)rhythm.TimeSamples();
    }
    engine.Stop();
}

// The frame's completion drain costs nothing when nothing finished: no allocation.
TEST(AudioAlloc, AnIdleDrainDoesNotAllocate) {
    platform::AudioEngine engine(std::make_unique<platform::OfflineAudioDevice>(256));
    ASSERT_TRUE(engine.Start());
    platform::AudioVoice voice(engine);
    voice.SetClip(platform::AudioClip::FromInterleaved(Sine(440, 0.01, 0.3f), 1, 48000, "tick"));
    voice.Play();
    std::vector<float> buffer(2 * 256);
    for (int i = 0; i < 10; ++i) {
        static_cast<platform::OfflineAudioDevice&>(engine.Device()).Render(buffer.data(), 256);
        engine.DrainCompletions();
    }
    const long before = allocations.load();
    counting = true;
    for (int i = 0; i < 100; ++i)
        engine.DrainCompletions();
    counting = false;
    EXPECT_EQ(allocations.load(), before);
}

// The counter itself works: an allocation on the counted thread is seen.
TEST(AudioAlloc, TheCounterSeesAnAllocation) {
    const long before = allocations.load();
    counting = true;
    void* p = ::operator new(sizeof(int));
    counting = false;
    ::operator delete(p);
    EXPECT_EQ(allocations.load(), before + 1);
    allocations = 0;
}

} // namespace
