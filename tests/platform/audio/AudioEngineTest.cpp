/*
 * Tests the traffic between the main thread and the audio thread: commands going in, events and
 * finished clips coming back, and the choice of output device. The fixture tests use the offline
 * device, where nothing is mixed until Render is called, so they decide exactly what is queued
 * before the audio side runs. The device tests use outputs that pull buffers on their own thread,
 * so they must poll with a time limit instead.
 */
#include "AudioFixture.h"

#include "platform/Log.h"
#include "platform/audio/AudioVoice.h"
#include "platform/audio/NullAudioDevice.h"

#include <cstdlib>
#include <sstream>

using namespace audiotest;
using platform::AudioEventType;

namespace {

class AudioEngineTest : public AudioFixture {};

TEST_F(AudioEngineTest, NoCommandIsLostWhenTheQueueOverflows) {
    const int file = LoadAndWait(Write("loop", Sine(480, 0.25, 0.5f)));
    // The file lasts 0.25 s but is still measured 0.4 s in, so it is played with a repeat of -1 to
    // keep sounding.
    const int stream = Pool().Play(file, 1, -1, 1, -1, 1);
    // Far more than the queue holds, all before the audio thread runs once.
    for (int i = 0; i < 3 * platform::AudioRenderer::CommandCapacity; ++i)
        Pool().SetVolume(stream, (i % 10) / 10.0f);
    // The loop above sends only whole tenths, 0 to 0.9, so a level of 0.25 can come from no other
    // command.
    Pool().SetVolume(stream, 0.25f);
    // Each Render mixes and then drains, which gives the two sides four turns to work off the
    // backlog before the level is measured.
    for (int i = 0; i < 4; ++i)
        Render(0.05);
    // The RMS of a sine is its peak over the square root of 2, here 0.25 * 0.5 / 1.414 = 0.088.
    EXPECT_NEAR(Rms(Render(0.2), 0.0, 0.2), 0.25 * 0.5 / std::sqrt(2.0), 0.005) << "the last volume won";
    Pool().Stop(stream);
    Render(0.05);
    EXPECT_EQ(CountEvents(AudioEventType::StreamEnded, stream), 1);
}

TEST_F(AudioEngineTest, AClipIsFreedOnlyAfterTheAudioThreadLetsGo) {
    std::weak_ptr<const platform::AudioClip> watch;
    {
        platform::AudioVoice voice(*engine);
        auto clip = platform::AudioClip::FromInterleaved(Sine(440, 0.2, 0.5f), 1, Rate, "short");
        watch = clip;
        voice.SetClip(clip);
        voice.Play();
        voice.SetClip(nullptr);
        // The test now holds only a weak pointer and the voice has dropped its clip, so whatever
        // keeps the clip alive from here on belongs to the engine.
        clip.reset();
        engine->DrainCompletions();
        EXPECT_FALSE(watch.expired()) << "the queued play still names it";
        Render(0.1);
        EXPECT_FALSE(watch.expired()) << "still sounding";
    }
    // 0.1 s of the 0.2 s clip has been mixed. This render runs past the rest, and the drain at its
    // end lets the main thread drop the last reference.
    Render(0.3);
    EXPECT_TRUE(watch.expired());
}

TEST(AudioDevices, WithoutASoundCardTheNullDeviceIsUsedAndTheLogSaysSo) {
    // An unknown driver stands in for a machine without sound: SDL cannot open anything.
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::ostringstream text;
    platform::StreamLog log(text);
    // The true asks for a real output. When none opens, the caller still gets a device with the
    // 128 frames it asked for, and the reason goes to the log rather than into an error.
    auto device = platform::OpenAudioOutput({128, true}, &log);
    ::unsetenv("SDL_AUDIODRIVER");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->DriverName(), "null");
    EXPECT_EQ(device->BufferFrames(), 128);
    EXPECT_NE(text.str().find("no sound device"), std::string::npos) << text.str();
}

// Devices with a clock of their own pull buffers on their own thread: a stream ends and its
// latency is measured. SDL's "dummy" driver runs SDL's real audio thread without a card.
TEST(AudioDevices, RealTimeDevicesMixOnTheirOwnThread) {
    for (const char* driver : {"dummy", "null"}) {
        SCOPED_TRACE(driver);
        std::unique_ptr<platform::AudioDevice> device;
        if (std::string(driver) == "dummy") {
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            device = platform::OpenAudioOutput({256, true}, nullptr);
            ::unsetenv("SDL_AUDIODRIVER");
        } else {
            device = platform::OpenAudioOutput({256, false}, nullptr);
        }
        ASSERT_EQ(device->DriverName(), driver);
        // A driver may settle on another buffer size than the 256 frames requested, so only a
        // positive one is required.
        EXPECT_GT(device->BufferFrames(), 0);

        platform::AudioEngine engine(std::move(device));
        ASSERT_TRUE(engine.Start());
        bool ended = false;
        engine.onEvent = [&](const platform::AudioEvent& e) {
            ended |= e.type == AudioEventType::StreamEnded;
        };
        // The command is filled in by hand because no SoundPool is involved; its pool and stream
        // numbers come from the engine, as the events name streams by them.
        platform::AudioCommand play;
        auto clip = platform::AudioClip::FromInterleaved(Sine(440, 0.05, 0.5f), 1, Rate, "blip");
        play.type = platform::AudioCommandType::PlayStream;
        play.pool = engine.NextPoolId();
        play.id = engine.NextStreamId();
        play.clip = clip.get();
        play.a = play.b = 1;
        play.limit = 16;
        play.issuedNs = platform::AudioEngine::NowNs();
        // The command holds a bare pointer, so the shared pointer travels with it to keep the clip
        // alive while the audio thread reads it.
        engine.Send(play, clip);
        for (int i = 0; i < 5000 && !ended; ++i) {
            engine.DrainCompletions();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(engine.PlayToFirstSample().count, 1);
        // The clip lasts 0.05 s, which is 48000 / 20 = 2400 frames, so at least that much must
        // have been mixed before its end was reported.
        EXPECT_GT(engine.FramesRendered(), Rate / 20);
        // The handler refers to ended, which is destroyed before the engine, so the engine is
        // stopped while that variable still exists.
        engine.Stop();
    }
}

} // namespace
