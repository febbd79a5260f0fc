/*
 * Plays short generated tones through the sound pool and checks both the rendered samples and the
 * reported events. A test writes a tone, loads it to get a file id, starts streams from that id
 * and then renders; commands take effect in the audio rendered after them, so the order of Play,
 * Set and Render calls is part of each test. Output is interleaved stereo, so frame i has its left
 * sample at 2 * i. The fixture's event list grows across renders, and counts are taken per stream
 * id.
 */
#include "AudioFixture.h"

#include "platform/audio/GainRamp.h"

#include <algorithm>
#include <fstream>

using namespace audiotest;
using platform::AudioEventType;

namespace {

class SoundPoolTest : public AudioFixture {};

// The one-second sample should sound for 1 / rate seconds. The requested rate of 4 is held to 2
// and so ends at 0.5 s, not 0.25 s.
TEST_F(SoundPoolTest, RateSetsHowLongAOneSecondSampleSounds) {
    const std::string path = Write("sine", Sine(440, 1.0, 0.5f));
    const int file = LoadAndWait(path);
    struct Case {
        float rate;
        double seconds;
    };
    for (const Case c :
         {Case{2.0f, 0.5}, Case{1.0f, 1.0}, Case{0.5f, 2.0}, Case{4.0f, 0.5} /* clamped to 2 */}) {
        SCOPED_TRACE(c.rate);
        const int stream = Pool().Play(file, 1, -1, 1, 0, c.rate);
        // The extra 0.3 s leaves room to see a stream that ends too late.
        ASSERT_GT(stream, 0);
        const auto out = Render(c.seconds + 0.3);
        EXPECT_NEAR(LastAudible(out), c.seconds, 0.01);
        // A sine of amplitude 0.5 has an RMS of about 0.354. The first and last tenth are left out
        // so that the edges do not count.
        EXPECT_GT(Rms(out, 0.1 * c.seconds, 0.9 * c.seconds), 0.3);
        EXPECT_EQ(CountEvents(AudioEventType::StreamEnded, stream), 1);
    }
    // SetRate changes a sounding stream: half the sample at rate 1, the other half at 2.
    const int stream = Pool().Play(file, 1, -1, 1, 0, 1);
    Render(0.5);
    Pool().SetRate(stream, 2);
    // This render begins at the change, so the 0.5 s of sample still left lasts 0.25 s at rate 2.
    EXPECT_NEAR(LastAudible(Render(0.5)), 0.25, 0.01);
}

// The loop count is the number of repeats after the first pass: 2 gives three passes of 0.25 s, or
// 0.75 s.
TEST_F(SoundPoolTest, LoopCountRepeatsTheSampleAndMinusOneNeverEnds) {
    // 120 whole periods in 0.25 s: the loop seam is continuous.
    const int file = LoadAndWait(Write("loop", Sine(480, 0.25, 0.5f)));
    struct Case {
        int loop;
        double expectEnd; // −1: still sounding at the end of the render
    };
    for (const Case c : {Case{0, 0.25}, Case{2, 0.75}, Case{-1, -1}}) {
        SCOPED_TRACE(c.loop);
        const int stream = Pool().Play(file, 1, -1, 1, c.loop, 1);
        const auto out = Render(3.0);
        if (c.expectEnd < 0) {
            EXPECT_NEAR(Rms(out, 2.7, 3.0), 0.5 / std::sqrt(2.0), 0.02);
            EXPECT_EQ(CountEvents(AudioEventType::StreamEnded, stream), 0);
            Pool().Stop(stream);
            Render(0.05);
        } else {
            EXPECT_NEAR(LastAudible(out), c.expectEnd, 0.01);
        }
    }
}

TEST_F(SoundPoolTest, LoopSeamHasNoStep) {
    const int file = LoadAndWait(Write("loop", Sine(480, 0.25, 0.5f)));
    // At rate 1.37 one pass of 12000 samples takes about 8759.1 output frames, so the seam falls
    // between frames and has to be interpolated across. The 1.5 s render crosses it eight times.
    Pool().Play(file, 1, -1, 1, -1, 1.37f);
    const auto out = Render(1.5);
    // A 480 Hz sine moves at most 2π·480/48000·0.5·1.37 ≈ 0.043 per sample; a seam click would be far more.
    float worst = 0;
    for (std::size_t i = 1; i < out.size() / 2; ++i)
        worst = std::max(worst, std::fabs(out[2 * i] - out[2 * i - 2]));
    EXPECT_LT(worst, 0.06f);
}

// Sixteen endless streams fill the pool, and a seventeenth then either displaces one of them or is
// refused.
TEST_F(SoundPoolTest, BeyondTheLimitTheOldestOfTheLowestPriorityStops) {
    const int file = LoadAndWait(Write("loop", Sine(480, 0.25, 0.05f)));
    struct Case {
        const char* name;
        std::vector<int> priorities; // of the streams started first, oldest first
        int newPriority;
        int expectStopped; // index into the first streams; −1: the new stream is refused
    };
    const std::vector<Case> cases = {
        {"equal priorities: the oldest", std::vector<int>(16, 1), 1, 0},
        {"a higher-priority oldest survives",
         [] {
             std::vector<int> p(16, 1);
             p[0] = 2;
             return p;
         }(),
         1, 1},
        {"lowest priority wins over age",
         [] {
             std::vector<int> p(16, 3);
             p[9] = 1;
             return p;
         }(),
         3, 9},
        {"a new stream below all is refused", std::vector<int>(16, 5), 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Leftover events of the previous case must not enter this one's counts.
        events.clear();
        std::vector<int> ids;
        for (int p : c.priorities)
            ids.push_back(Pool().Play(file, 1, -1, p, -1, 1));
        // The first sixteen are already sounding before the newcomer is started.
        Render(0.05);
        const int newest = Pool().Play(file, 1, -1, c.newPriority, -1, 1);
        Render(0.05);
        // The comparison yields 1 for the one expected victim and 0 for the others, so a second
        // stopped stream fails as well.
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(CountEvents(AudioEventType::StreamEnded, ids[i]), int(i) == c.expectStopped)
                << "stream " << i;
        // A refusal is reported by an event carrying the id that Play returned.
        EXPECT_EQ(CountEvents(AudioEventType::StreamRefused, newest), c.expectStopped < 0 ? 1 : 0);
        for (int id : ids)
            Pool().Stop(id);
        Pool().Stop(newest);
        Render(0.05);
    }
}

TEST_F(SoundPoolTest, PauseAllHoldsEveryStreamAndResumeAllGoesOnWhereItWas) {
    const int file = LoadAndWait(Write("sine", Sine(440, 1.0, 0.5f)));
    const int a = Pool().Play(file, 1, -1, 1, 0, 1);
    const int b = Pool().Play(file, 0.5f, -1, 1, 0, 2);
    Render(0.2);
    Pool().PauseAll();
    const auto paused = Render(0.5);
    // The first 10 ms are left to the fade; the next check looks at the first 2 ms, where sound
    // must still be present.
    EXPECT_LT(Rms(paused, 0.01, 0.5), 1e-6) << "silent after the fade";
    EXPECT_GT(Rms(paused, 0.0, 0.002), 0.01) << "fades rather than cuts";
    Pool().ResumeAll();
    const auto resumed = Render(1.0);
    // After 0.2 s, b (rate 2) had 0.3 s left and a 0.8 s.
    EXPECT_GT(Rms(resumed, 0.0, 0.09), 0.3);
    // Stream a ends at 0.8 s only if its position stood still during the 0.5 s pause; had it run
    // on, it would end at 0.3 s.
    EXPECT_NEAR(LastAudible(resumed), 0.8, 0.01);
    EXPECT_EQ(CountEvents(AudioEventType::StreamEnded, a), 1);
    EXPECT_EQ(CountEvents(AudioEventType::StreamEnded, b), 1);
}

// A level change glides over the time since the stream's previous level (its start or the
// last SetVolume), so levels pushed a few times a second are heard as one smooth line; a
// change long after the previous one, or right after it, takes the short ramp. Either way no
// sample steps by more than the change spread over its ramp.
TEST_F(SoundPoolTest, VolumeChangesRampWithoutSteps) {
    // The ramp length follows the gap between changes: 4000 frames after the previous change gives
    // a 4000-frame glide, while a gap of 7424 is past the longest glide of 7200 and falls back to
    // the short ramp. Two changes in one buffer leave no trace of the first, so that case starts
    // from 1 and not 0.6.
    const struct Case {
        const char* name;
        int earlierChange; // frame of a change to 0.6 before the measured one; −1: none
        int change;        // frame of the change to 0.2
        int rampFrames;
        double from; // level the measured change starts from
    } cases[] = {
        {"alone, long after the start", -1, 48000, platform::GainRamp::Frames, 1},
        {"50 ms after the start", -1, 2400, 2400, 1},
        {"pushed 1/12 s after the previous", 24000, 24000 + 4000, 4000, 0.6},
        {"150 ms after the previous: the longest glide", 24000, 24000 + 7200, 7200, 0.6},
        {"a little later: alone again", 24000, 24000 + 7424, platform::GainRamp::Frames, 0.6},
        {"in the same buffer as the previous: the later one wins", 24000, 24000, platform::GainRamp::Frames,
         1},
        {"one buffer after the previous: never shorter than the ramp", 24000, 24000 + Buffer, Buffer, 0.6},
    };
    const std::string path = Write("sine", Sine(440, 1.5, 0.5f, Rate, 0.3));
    const int file = LoadAndWait(path);
    const auto clip = Decode(path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The right channel starts at its own level, 0.25, to show that a right volume of -1 in
        // SetVolume pulls it to the left one's level. No looping and rate 1 keep output frame i on
        // clip frame i.
        const int stream = Pool().Play(file, 1.0f, 0.25f, 1, 0, 1);
        std::vector<float> out;
        // Takes an absolute frame and renders only what is missing up to it, so the next command
        // lands exactly there.
        const auto renderTo = [&](int frame) {
            const auto part = device->Render(frame - int(out.size() / 2));
            out.insert(out.end(), part.begin(), part.end());
        };
        if (c.earlierChange >= 0) {
            renderTo(c.earlierChange);
            Pool().SetVolume(stream, 0.6f, -1);
        }
        renderTo(c.change);
        Pool().SetVolume(stream, 0.2f, -1); // right follows left
        renderTo(c.change + c.rampFrames + 4800);
        // The old stream has to be gone before the next case, or its sound would add to the mix
        // and spoil the gains read back from it.
        Pool().Stop(stream);
        Render(0.01);

        // At rate 1 the mix is the decoded sample times the gain, so the gain can be read back.
        const auto gainAt = [&](int i, int ch) { return out[2 * i + ch] / clip->Data()[i]; };
        // For 1 to 0.2 over 2400 frames this is 0.8 / 2400, about 0.00033 per frame.
        const double from = c.from, allowed = (from - 0.2) / c.rampFrames;
        double lastGain = 1, worstStep = 0;
        int lastIndex = -1;
        // The earlier change, long after the start, took the short ramp.
        const int first =
            c.earlierChange >= 0 ? std::min(c.earlierChange + platform::GainRamp::Frames, c.change) : 0;
        for (int i = first; i < int(out.size() / 2); ++i) {
            if (std::fabs(clip->Data()[i]) < 0.2f) continue; // too close to zero to divide
            const double g = gainAt(i, 0);
            // The ramp's first frame is already one step down: over 2400 frames from 1, frame
            // change reads 1 - 0.8 / 2400 and frame change + 2399 reads exactly 0.2. When both
            // changes share a buffer, first equals change and this branch is not entered.
            if (i < c.change) {
                ASSERT_NEAR(g, from, 1e-4) << i;
                // An earlier change has already moved the right channel off 0.25, so that level is
                // checked only without one.
                if (c.earlierChange < 0) {
                    ASSERT_NEAR(gainAt(i, 1), 0.25, 1e-4) << i;
                }
            } else if (i >= c.change + c.rampFrames) {
                ASSERT_NEAR(g, 0.2, 1e-4) << i;
                ASSERT_NEAR(gainAt(i, 1), 0.2, 1e-4) << i;
            } else {
                // On the straight line from the old level to the new one.
                ASSERT_NEAR(g, from + (0.2 - from) * (i - c.change + 1) / c.rampFrames, 1e-4) << i;
            }
            // Frames near zero crossings were skipped, so the difference is divided by the
            // distance between the two frames compared.
            if (lastIndex >= 0)
                worstStep = std::max(worstStep, std::fabs(g - lastGain) / double(i - lastIndex));
            lastGain = g;
            lastIndex = i;
        }
        EXPECT_LE(worstStep, allowed * 1.01);
        EXPECT_GT(worstStep, allowed * 0.5) << "the change did happen, over about its ramp";
    }
}

TEST_F(SoundPoolTest, APlayCommandsFirstSampleLandsInTheNextRenderedBuffer) {
    const std::string path = Write("sine", Sine(440, 1.0, 0.5f, Rate, 0.5));
    const int file = LoadAndWait(path);
    const auto clip = Decode(path);
    // Moves the frame counter off zero, so that the start frame checked below cannot match by
    // being left at 0.
    Render(0.01);
    const auto before = engine->FramesRendered();
    const int stream = Pool().Play(file, 1, -1, 1, 0, 1);
    const auto out = device->Render(Buffer);
    engine->DrainCompletions();
    // Equality from frame 0 rules out a start offset, a fade-in and any scaling.
    for (int i = 0; i < Buffer; ++i)
        ASSERT_FLOAT_EQ(out[2 * i], clip->Data()[i]) << i;
    // Must be an ASSERT: it guarantees that the search below finds an event before the iterator is
    // dereferenced.
    ASSERT_EQ(CountEvents(AudioEventType::StreamStarted, stream), 1);
    const auto started = std::find_if(events.begin(), events.end(), [&](const auto& e) {
        return e.type == AudioEventType::StreamStarted && e.id == stream;
    });
    EXPECT_EQ(started->frame, before);
    EXPECT_GE(started->latencyNs, 0);
    EXPECT_EQ(engine->PlayToFirstSample().count, 1);
}

TEST_F(SoundPoolTest, BadFilesAndPathsFailThroughTheCallback) {
    {
        std::ofstream(dir / "snd" / "junk.ogg") << "this is not a sound";
        std::ofstream(dir / "snd" / "empty.ogg");
        const auto valid = Write("ok", Sine(440, 0.5, 0.5f));
        std::ifstream in(dir / valid, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // 60 bytes hold the 58-byte first Ogg page with the Vorbis identification header and two
        // bytes of the next page, so the file begins correctly but has no codebooks.
        std::ofstream(dir / "snd" / "cut.ogg", std::ios::binary) << bytes.substr(0, 60);
    }
    // The path snd/../snd/ok.ogg leads to a file that loads under its plain name at the end of the
    // test, so it is the spelling with .. that gets refused.
    for (const char* path : {"snd/missing.ogg", "snd/junk.ogg", "snd/empty.ogg", "snd/cut.ogg",
                             "../outside.ogg", "/etc/passwd", "snd/../snd/ok.ogg", ""}) {
        SCOPED_TRACE(path);
        // Starts as the opposite of the expected result, so a callback that never reports is
        // noticed.
        bool ok = true;
        // A failed load still hands out a positive id, which then serves to look up the error,
        // while Play on it returns 0.
        const int id = LoadAndWait(path, &ok);
        EXPECT_GT(id, 0);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(Pool().IsLoaded(id));
        EXPECT_FALSE(Pool().LoadError(id).empty());
        EXPECT_EQ(Pool().Play(id, 1, -1, 1, 0, 1), 0);
    }
    bool ok = false;
    EXPECT_TRUE(Pool().IsLoaded(LoadAndWait("snd/ok.ogg", &ok)));
    EXPECT_TRUE(ok);
}

TEST_F(SoundPoolTest, UnloadStopsItsStreamsAndReleaseEndsThePool) {
    const int a = LoadAndWait(Write("a", Sine(480, 0.25, 0.3f)));
    const int b = LoadAndWait(Write("b", Sine(600, 0.25, 0.3f)));
    // Both streams loop forever, so only Unload or Release can end them here.
    const int sa = Pool().Play(a, 1, -1, 1, -1, 1);
    const int sb = Pool().Play(b, 1, -1, 1, -1, 1);
    Render(0.05);
    EXPECT_TRUE(Pool().Unload(a));
    // A second Unload of the same id finds nothing to unload and returns false.
    EXPECT_FALSE(Pool().Unload(a));
    Render(0.05);
    EXPECT_EQ(CountEvents(AudioEventType::StreamEnded, sa), 1);
    EXPECT_EQ(CountEvents(AudioEventType::StreamEnded, sb), 0);
    EXPECT_EQ(Pool().Play(a, 1, -1, 1, 0, 1), 0);

    Pool().Release();
    const auto out = Render(0.1);
    EXPECT_EQ(CountEvents(AudioEventType::StreamEnded, sb), 1);
    EXPECT_LT(Rms(out, 0.01, 0.1), 1e-6);
    EXPECT_EQ(Pool().Play(b, 1, -1, 1, 0, 1), 0);
}

TEST_F(SoundPoolTest, ExportedWavHoldsTheRenderedFrames) {
    const int file = LoadAndWait(Write("sine", Sine(440, 0.5, 0.5f)));
    Pool().Play(file, 1, -1, 1, 0, 1);
    std::string error;
    ASSERT_TRUE(device->RenderToWav(dir / "out.wav", Rate / 2, &error)) << error;
    std::ifstream in(dir / "out.wav", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // A 44-byte header, then 4 bytes per frame for two 16-bit channels: 24000 frames make 96044
    // bytes.
    ASSERT_EQ(bytes.size(), 44u + Rate / 2 * 4);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
    int loud = 0;
    // Joins two little-endian bytes; the int16_t cast restores the sign before the absolute value
    // is taken.
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
        loud += std::abs(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8)) > 8000;
    // Amplitude 0.5 peaks near 16384, so about two thirds of the 48000 samples exceed 8000, well
    // above the 12000 required.
    EXPECT_GT(loud, Rate / 4);
}

} // namespace
