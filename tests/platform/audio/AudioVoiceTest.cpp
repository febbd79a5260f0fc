/*
 * Exercises AudioVoice by ear: a voice is given commands on the main thread, the offline device
 * renders the result, and the samples are measured for level, frequency, onsets and silence. What
 * a voice reports about itself is checked as well, since it answers at once while the sound
 * changes only with the next rendered buffer. Time passes only through Render, so each expected
 * instant is the sum of the renders before it. Later tests cover the rhythm group's separate
 * control of tempo and pitch, and clips queued to follow one another without a gap.
 */
#include "AudioFixture.h"

#include "platform/audio/AudioVoice.h"

#include <algorithm>

using namespace audiotest;
using platform::AudioClip;
using platform::AudioMixerGroup;
using platform::AudioVoice;

namespace {

class AudioVoiceTest : public AudioFixture {
  protected:
    // In stereo the right channel is the left one negated, so a mistake that copies one channel to
    // both shows up in the mix.
    static std::shared_ptr<const AudioClip> Tone(double hz, double seconds, float amp, int channels = 1) {
        auto mono = Sine(hz, seconds, amp);
        if (channels == 1) return AudioClip::FromInterleaved(mono, 1, Rate, "tone");
        std::vector<float> stereo;
        for (float v : mono)
            stereo.insert(stereo.end(), {v, -v});
        return AudioClip::FromInterleaved(stereo, 2, Rate, "tone");
    }

    AudioMixerGroup Group(const char* name) {
        AudioMixerGroup g;
        EXPECT_TRUE(engine->Mixer().FindGroup(name, g)) << name;
        return g;
    }

    // Times (s) at which the left channel's envelope rises through the threshold.
    static std::vector<double> Onsets(const std::vector<float>& out, float threshold) {
        std::vector<double> at;
        double env = 0;
        bool above = false;
        for (std::size_t i = 0; i < out.size() / 2; ++i) {
            // The envelope jumps up to each peak and then loses 0.1 % per sample, so it barely
            // falls between the peaks of a tone and one burst does not count as many.
            env = std::max<double>(std::fabs(out[2 * i]), env * 0.999);
            if (!above && env > threshold) {
                at.push_back(double(i) / Rate);
                above = true;
            } else if (above && env < threshold * 0.3) {
                // A new onset needs the envelope to drop below 30 % of the threshold first. After
                // a burst of 0.5 with a threshold of 0.1 that is a fall to 0.03, which takes about
                // 2800 samples or 59 ms.
                above = false;
            }
        }
        return at;
    }

    // Mean frequency of the left channel over [from, to) seconds, from zero crossings.
    static double Frequency(const std::vector<float>& out, double from, double to) {
        int crossings = 0;
        std::size_t first = 0, last = 0;
        // Starts one frame late because the loop compares each frame with the one before it.
        for (std::size_t i = std::size_t(from * Rate) + 1; i < std::size_t(to * Rate); ++i)
            if (out[2 * i - 2] < 0 && out[2 * i] >= 0) {
                if (crossings++ == 0) first = i;
                last = i;
            }
        // n upward crossings enclose n - 1 periods: crossings at frames 100, 260 and 420 give 2 *
        // 48000 / 320 = 300 Hz. With fewer than two there is no period to measure and the result
        // is 0.
        return crossings > 1 ? (crossings - 1) * double(Rate) / double(last - first) : 0;
    }
};

TEST_F(AudioVoiceTest, PlayReportsPlayingAndPositionThenEndsWithTheClip) {
    AudioVoice voice(*engine);
    voice.SetClip(Tone(440, 0.5, 0.5f));
    EXPECT_FALSE(voice.IsPlaying());
    voice.Play();
    EXPECT_TRUE(voice.IsPlaying()) << "at once, before any buffer";
    EXPECT_EQ(voice.TimeSamples(), 0) << "the rhythm's first-sample wait reads 0 until then";
    Render(0.1);
    EXPECT_TRUE(voice.IsPlaying());
    EXPECT_EQ(voice.TimeSamples(), Rate / 10);
    EXPECT_NEAR(voice.Time(), 0.1, 1e-9);
    const auto out = Render(0.6);
    EXPECT_FALSE(voice.IsPlaying());
    EXPECT_EQ(voice.TimeSamples(), 0);
    // Of the 0.5 s clip 0.1 s went into the earlier render, so 0.4 s is left for this one.
    EXPECT_NEAR(LastAudible(out), 0.4, 0.01);
}

TEST_F(AudioVoiceTest, LoopPitchAndStop) {
    struct Case {
        float pitch;
        bool loop;
        // The clip lasts 0.5 s, so the end falls at 0.5 / pitch: 0.25 s at double speed, 1 s at
        // half speed.
        double audibleUntil; // of a 2 s render; −1: sounds to the end
    };
    for (const Case c : {Case{2.0f, false, 0.25}, Case{0.5f, false, 1.0}, Case{1.0f, true, -1}}) {
        SCOPED_TRACE(c.pitch);
        AudioVoice voice(*engine);
        voice.SetClip(Tone(480, 0.5, 0.5f));
        voice.SetPitch(c.pitch);
        voice.SetLoop(c.loop);
        voice.Play();
        const auto out = Render(2.0);
        if (c.audibleUntil < 0) {
            EXPECT_TRUE(voice.IsPlaying());
            EXPECT_GT(Rms(out, 1.8, 2.0), 0.3);
            voice.Stop();
            EXPECT_FALSE(voice.IsPlaying());
            const auto after = Render(0.1);
            EXPECT_LT(LastAudible(after), 0.01) << "stops within a short fade";
        } else {
            EXPECT_NEAR(LastAudible(out), c.audibleUntil, 0.01);
            EXPECT_FALSE(voice.IsPlaying());
        }
    }
}

TEST_F(AudioVoiceTest, OneShotsOverlapAndStopEndsThemAll) {
    AudioVoice voice(*engine);
    const auto tone = Tone(440, 1.0, 0.2f);
    voice.PlayOneShot(tone);
    Render(0.25);
    voice.PlayOneShot(tone, 0.5f);
    EXPECT_TRUE(voice.IsPlaying());
    // The second shot starts 0.25 s or exactly 110 periods after the first, so the two are in
    // phase and their peaks add to 0.2 + 0.1 = 0.3.
    const auto both = Render(0.5);
    // Two copies of one tone, a quarter second apart: their sum is not the louder one alone.
    const double single = 0.2 / std::sqrt(2.0), rms = Rms(both, 0.05, 0.5);
    EXPECT_GT(std::fabs(rms - single), 0.02);
    // This render begins at 0.75 s, so the measured part is 1.05 to 1.15 s after the first shot:
    // that one ended at 1 s, while the second lasts until 1.25 s.
    const auto tail = Render(0.4);
    EXPECT_NEAR(Rms(tail, 0.3, 0.4), 0.1 / std::sqrt(2.0), 0.005) << "only the half-volume shot is left";
    voice.Stop();
    Render(0.05);
    EXPECT_FALSE(voice.IsPlaying());
    EXPECT_LT(Rms(Render(0.1), 0, 0.1), 1e-6);
}

TEST_F(AudioVoiceTest, ListenerGroupAndPoolLevels) {
    // The listener volume scales voices only: key streams carry it in their own level.
    const int file = LoadAndWait(Write("sine", Sine(440, 2.0, 0.4f)));
    AudioVoice voice(*engine);
    voice.SetClip(Tone(440, 2.0, 0.4f));
    struct Case {
        const char* group;
        const char* parameter;
        float value;
        float listener;
        double voiceGain;
    };
    // The gains multiply along the way: in the last case the voice plays through Sfx but is still
    // lowered by its parent Master, 0.5 * 0.3 = 0.15. The pool stream must stay at full level in
    // all three cases, so neither the listener nor Master reaches it.
    for (const Case c :
         {Case{"Master", "MasterVolume", 1, 0.3f, 0.3}, Case{"Chord", "ChordVolume", 0.5f, 1, 0.5},
          Case{"Sfx", "MasterVolume", 0.5f, 0.3f, 0.15}}) {
        SCOPED_TRACE(c.group);
        ASSERT_TRUE(engine->Mixer().SetFloat(c.parameter, c.value));
        engine->SetListenerVolume(c.listener);
        ASSERT_TRUE(voice.SetOutputGroup(c.group));
        voice.Play();
        // Measuring from 0.1 s leaves out the start of the sound and the fade of whatever was
        // stopped just before.
        EXPECT_NEAR(Rms(Render(0.5), 0.1, 0.5), 0.4 / std::sqrt(2.0) * c.voiceGain, 0.003);
        voice.Stop();
        const int stream = Pool().Play(file, 1, -1, 1, 0, 1);
        EXPECT_NEAR(Rms(Render(0.5), 0.1, 0.5), 0.4 / std::sqrt(2.0), 0.01) << "pool unaffected";
        Pool().Stop(stream);
        // Overrides stay in the mixer until cleared, and a MasterVolume left behind would lower
        // the voice in the cases after it.
        ASSERT_TRUE(engine->Mixer().ClearFloat(c.parameter));
    }
    float v = 0;
    EXPECT_FALSE(engine->Mixer().SetFloat("NoSuchParameter", 1));
    EXPECT_FALSE(engine->Mixer().GetFloat("NoSuchParameter", v));
    AudioMixerGroup g;
    EXPECT_FALSE(engine->Mixer().FindGroup("NoSuchGroup", g));
    EXPECT_FALSE(voice.SetOutputGroup("NoSuchGroup"));
    EXPECT_EQ(voice.OutputGroup().name, "Sfx") << "an unknown group leaves the voice where it was";
}

// Pitch changes speed and tone together, PitchShifter the tone alone. With 1.2 and 0.8 the bursts
// come every 1 / 1.2 = 0.833 s, while the tone lands at 440 * 1.2 * 0.8 = 422.4 Hz, close to where
// it began.
TEST_F(AudioVoiceTest, RhythmPitchPairChangesTempoAndKeepsPitchNear) {
    // A one-second stereo loop: a 20 ms burst at its start, then silence.
    std::vector<float> loop(Rate * 2, 0.0f);
    for (int i = 0; i < 960; ++i) {
        // The 960 frames rise and fall over 240 frames, 5 ms, at either end, so the burst has no
        // hard edge; frame 120 is at half level.
        const float fade = std::min(1.0f, std::min(i, 960 - i) / 240.0f);
        loop[2 * i] = loop[2 * i + 1] = 0.5f * fade * float(std::sin(2 * 3.14159265358979 * 440 * i / Rate));
    }
    const auto clip = AudioClip::FromInterleaved(loop, 2, Rate, "click-loop");
    std::vector<float> tone;
    for (float v : Sine(440, 4.0, 0.4f))
        tone.insert(tone.end(), {v, v});
    const auto held = AudioClip::FromInterleaved(tone, 2, Rate, "held");

    struct Case {
        float pitch, shifter;
        double period; // seconds between bursts
        double hz;     // of the held tone: 440 × pitch × shifter
    };
    for (const Case c : {Case{1.2f, 0.8f, 1 / 1.2, 440 * 0.96}, Case{0.8f, 1.2f, 1 / 0.8, 440 * 0.96},
                         Case{1.5f, 0.5f, 1 / 1.5, 440 * 0.75}, Case{1.2f, 1.0f, 1 / 1.2, 440 * 1.2},
                         Case{1.0f, 1.0f, 1.0, 440}}) {
        SCOPED_TRACE(testing::Message() << c.pitch << "/" << c.shifter);
        ASSERT_TRUE(engine->Mixer().SetFloat("Pitch", c.pitch));
        ASSERT_TRUE(engine->Mixer().SetFloat("PitchShifter", c.shifter));
        AudioVoice rhythm(*engine);
        rhythm.SetOutputGroup(Group("Rhythm"));
        rhythm.SetClip(clip);
        rhythm.SetLoop(true);
        rhythm.Play();
        const auto out = Render(8.0);
        const auto onsets = Onsets(out, 0.1f);
        ASSERT_GE(onsets.size(), 5u);
        // The first onset is left out so that any delay at the start does not count. n onsets then
        // leave n - 2 intervals: at pitch 1.2 the 8 s hold ten bursts, and the mean is taken over
        // eight gaps.
        const double period = (onsets.back() - onsets[1]) / double(onsets.size() - 2);
        EXPECT_NEAR(period, c.period, 0.02 * c.period);

        // The same voice now plays a steady tone, because short bursts suit the timing but hold
        // too few periods for a frequency within 1 %.
        rhythm.SetClip(held);
        rhythm.Play();
        const auto tonal = Render(2.0);
        EXPECT_NEAR(Frequency(tonal, 0.5, 1.5), c.hz, 0.01 * c.hz);
        rhythm.Stop();
        // Lets the stopped sound run out before the next case changes the mixer's parameters.
        Render(0.5);
    }
}

TEST_F(AudioVoiceTest, PitchStepsWhileTheRhythmPlaysNeitherClickNorDropOut) {
    // 480 Hz fits a whole number of periods into the one-second clip, so the loop point itself
    // adds no step that could be taken for a click.
    std::vector<float> tone;
    for (float v : Sine(480, 1.0, 0.4f))
        tone.insert(tone.end(), {v, v});
    AudioVoice rhythm(*engine);
    rhythm.SetOutputGroup(Group("Rhythm"));
    rhythm.SetClip(AudioClip::FromInterleaved(tone, 2, Rate, "held"));
    rhythm.SetLoop(true);
    rhythm.Play();
    std::vector<float> out;
    for (float p : {1.0f, 1.02f, 1.04f, 1.02f, 1.0f, 0.98f, 1.0f}) {
        engine->Mixer().SetFloat("Pitch", p);
        // The shifter moves the opposite way to nearly cancel the change of tone: 1.02 * 0.98 =
        // 0.9996.
        engine->Mixer().SetFloat("PitchShifter", 1 - (p - 1));
        const auto part = Render(0.3);
        out.insert(out.end(), part.begin(), part.end());
    }
    float worst = 0;
    // The parts were joined into one signal first, so the step across each change of pitch is
    // measured too.
    for (std::size_t i = 1; i < out.size() / 2; ++i)
        worst = std::max(worst, std::fabs(out[2 * i] - out[2 * i - 2]));
    EXPECT_LT(worst, 0.05f) << "a 480 Hz tone at 0.4 moves at most 0.025 per sample";
    // Windows of 10 ms cover all seven parts of 0.3 s. The full level is 0.4 / 1.414 = 0.283, so
    // even a short gap pulls its window below 0.25.
    for (double t = 0; t + 0.01 <= 2.1; t += 0.01)
        ASSERT_GT(Rms(out, t, t + 0.01), 0.25) << "at " << t << " s";
}

TEST_F(AudioVoiceTest, ASoundCutOffAtItsPeakStillEndsWithoutAClick) {
    // 25¼ periods: the file ends at the top of the wave, with no release of its own.
    const auto cut = Sine(250, 25.25 / 250, 0.5f);
    const int file = LoadAndWait(Write("cut", cut));
    AudioVoice voice(*engine);
    voice.SetClip(AudioClip::FromInterleaved(cut, 1, Rate, "cut"));
    for (const bool pool : {false, true}) {
        SCOPED_TRACE(pool ? "pool stream" : "voice");
        if (pool)
            Pool().Play(file, 1, -1, 1, 0, 1);
        else
            voice.Play();
        // The 0.2 s outlasts the 0.101 s sound, so the voice is silent again before the pool
        // stream plays and the two never overlap.
        const auto out = Render(0.2);
        float worst = 0;
        for (std::size_t i = 1; i < out.size() / 2; ++i)
            worst = std::max(worst, std::fabs(out[2 * i] - out[2 * i - 2]));
        EXPECT_LT(worst, 0.03f) << "the wave itself moves at most 0.017 per sample";
        // 25.25 / 250 = 0.101 s is the length of the file, so whatever softens the ending may add
        // or take away no more than about 2 ms. Without it the last step would be a drop from 0.5
        // to 0.
        EXPECT_NEAR(LastAudible(out), 0.101, 0.002);
    }
}

// A clip queued behind another goes on from the sample after the first one's last, at any
// rate and through the rhythm group's stretcher: the mix equals that of one clip holding
// both end to end (the queued one looping) on a second engine.
TEST_F(AudioVoiceTest, AQueuedClipGoesOnFromTheSampleAfterTheOneBeforeIt) {
    // Ends mid-wave and the loop starts mid-wave, so a gap or an overlap is a step.
    const auto first = Sine(440, 0.3013, 0.4f), second = Sine(300, 0.2507, 0.3f, Rate, 1.0);
    // The queued clip loops, so the joined one spells out three passes of it. Only two are
    // rendered, which leaves the reference material to read ahead into and keeps it playing at the
    // end.
    std::vector<float> joined = first;
    for (int i = 0; i < 3; ++i)
        joined.insert(joined.end(), second.begin(), second.end());
    struct Case {
        const char* group;
        float pitch, shifter, voicePitch;
    };
    for (const Case c : {Case{"Master", 1, 1, 1}, Case{"Music", 1, 1, 1.37f}, Case{"Rhythm", 1, 1, 1},
                         Case{"Rhythm", 1.2f, 0.8f, 1}, Case{"Rhythm", 0.8f, 1.2f, 1}}) {
        SCOPED_TRACE(testing::Message()
                     << c.group << " " << c.pitch << "/" << c.shifter << " voice " << c.voicePitch);
        // Runs the same scene on either engine. The voice lives only inside the call, so none of
        // it carries over to the next case except what the engine itself still holds.
        auto play = [&](platform::AudioEngine& e, platform::OfflineAudioDevice& d, bool queued) {
            e.Mixer().SetFloat("Pitch", c.pitch);
            e.Mixer().SetFloat("PitchShifter", c.shifter);
            AudioMixerGroup g;
            e.Mixer().FindGroup(c.group, g);
            AudioVoice voice(e);
            voice.SetOutputGroup(g);
            voice.SetPitch(c.voicePitch);
            voice.SetClip(AudioClip::FromInterleaved(queued ? first : joined, 1, Rate, "a"));
            voice.Play();
            if (queued) voice.Queue(AudioClip::FromInterleaved(second, 1, Rate, "b"), true);
            // The length in source time is divided by both rates: 0.3013 + 2 * 0.2507 = 0.8027 s
            // becomes 0.669 s of output at pitch 1.2. The shifter is absent because it does not
            // change the duration.
            const double heard = (first.size() + 2 * second.size()) / double(Rate) / (c.pitch * c.voicePitch);
            auto out = d.Render(int(heard * Rate));
            EXPECT_TRUE(voice.IsPlaying());
            return out;
        };
        auto device = std::make_unique<platform::OfflineAudioDevice>(Buffer);
        // Taken before the move, since the engine owns the device afterwards and the test still
        // has to render through it.
        platform::OfflineAudioDevice& heard = *device;
        platform::AudioEngine reference(std::move(device), nullptr, platform::MixOutput::Unity());
        reference.Start();
        const auto want = play(reference, heard, false);
        // The local device hides the fixture's member of the same name, hence the explicit this.
        const auto got = play(*engine, *this->device, true);
        ASSERT_EQ(got.size(), want.size());
        float worst = 0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            if (std::fabs(got[i] - want[i]) > worst) {
                worst = std::fabs(got[i] - want[i]);
                // The index counts interleaved samples, so half of it is the frame, from which the
                // message gives the time.
                at = i / 2;
            }
        EXPECT_LT(worst, 1e-5f) << "at " << double(at) / Rate << " s";
        // Two silent renders would match perfectly, so the sound must also be there.
        EXPECT_GT(Rms(got, 0, double(got.size() / 2) / Rate), 0.15);
        // The fixture's engine serves every case while the reference is built anew, so its
        // parameters go back to 1 and the old sound is rendered out before the next comparison.
        engine->Mixer().SetFloat("Pitch", 1);
        engine->Mixer().SetFloat("PitchShifter", 1);
        Render(0.5);
    }
}

TEST_F(AudioVoiceTest, AQueueFollowsOnlyTheClipItWasQueuedBehind) {
    // a covers 0 to 0.25 s and a queued b 0.25 to 0.45 s, so the window from 0.28 to 0.33 s lies
    // inside b. When Play restarts a at 0.1 s it sounds until 0.35 s and fills the same window
    // with 440 Hz.
    const auto a = Tone(440, 0.25, 0.4f), b = Tone(300, 0.2, 0.4f);
    enum class Then { Nothing, Play, Stop, QueueAgain, QueueLate };
    struct Case {
        Then then;
        double hz; // heard 0.28 … 0.33 s after the first Play (0.03 … 0.08 s after a late queue); 0: silence
    };
    for (const Case c : {Case{Then::Nothing, 300}, Case{Then::Play, 440}, Case{Then::Stop, 0},
                         Case{Then::QueueAgain, 600}, Case{Then::QueueLate, 300}}) {
        SCOPED_TRACE(int(c.then));
        AudioVoice voice(*engine);
        voice.SetClip(a);
        voice.Play();
        if (c.then != Then::QueueLate) voice.Queue(b, false);
        Render(0.1);
        switch (c.then) {
        case Then::Nothing:
            break;
        case Then::Play:
            voice.Play();
            break; // a again from its start; the queue is gone
        case Then::Stop:
            voice.Stop();
            break;
        case Then::QueueAgain:
            // A second Queue replaces the first, so 600 Hz is heard where b would have been.
            voice.Queue(Tone(600, 0.2, 0.4f), false);
            break;
        case Then::QueueLate:
            Render(0.2);
            voice.Queue(b, false);
            break; // a is over: b starts at once
        }
        // The voice keeps naming the queued clip even once it sounds, until PlayQueued takes it
        // over; a new Play or a Stop drops it.
        EXPECT_EQ(voice.Queued() != nullptr, c.then != Then::Play && c.then != Then::Stop);
        const double at = c.then == Then::QueueLate ? 0.03 : 0.18;
        const auto out = Render(at + 0.05);
        if (c.hz == 0)
            EXPECT_LT(Rms(out, at, at + 0.05), 1e-6);
        else
            EXPECT_NEAR(Frequency(out, at, at + 0.05), c.hz, 0.02 * c.hz);
        Render(0.5);
        // No clip here loops, so the extra 0.5 s outlasts whatever was still to come, and a queue
        // must not keep the voice playing after its last clip.
        EXPECT_FALSE(voice.IsPlaying());
    }
}

// What the main thread sees: the queued clip becomes the voice's clip on PlayQueued, and its
// position counts from the hand-over, which the audio thread decides.
TEST_F(AudioVoiceTest, PlayQueuedTakesOverTheClipWithoutRestartingIt) {
    const auto a = Tone(440, 0.25, 0.4f), b = Tone(300, 0.2, 0.4f);
    AudioVoice voice(*engine);
    voice.SetClip(a);
    voice.Play();
    voice.Queue(b, true);
    // Called while a has yet to sound: the voice's own record changes at once, but the audio still
    // waits for a to end.
    voice.PlayQueued();
    EXPECT_EQ(voice.Clip(), b);
    EXPECT_TRUE(voice.Loop());
    EXPECT_EQ(voice.Queued(), nullptr);
    Render(0.2);
    EXPECT_TRUE(voice.IsPlaying());
    // The position already belongs to b, which has not begun, so it reads 0 although 0.2 s of a
    // has been heard.
    EXPECT_EQ(voice.TimeSamples(), 0) << "a still sounds";
    Render(0.1);
    EXPECT_EQ(voice.TimeSamples(), Rate / 20) << "b has sounded since a ended, 0.05 s ago";
    const auto out = Render(0.3);
    // b has now sounded for 0.6 - 0.25 = 0.35 s, one full pass of 0.2 s and 0.15 s of the next, so
    // the position is 16800 - 9600 = 7200 frames.
    EXPECT_EQ(voice.TimeSamples(), Rate * 35 / 100 - Rate / 5) << "and loops";
    EXPECT_NEAR(Frequency(out, 0, 0.3), 300, 3);
    voice.Stop();
    EXPECT_FALSE(voice.IsPlaying());
}

TEST_F(AudioVoiceTest, ClipsOfOtherRatesAndStereoPlayAtTheirOwnSpeed) {
    // Played frame for frame at 48000 Hz, these 11025 frames would end after 0.23 s and sound at
    // 960 Hz, so the length and the frequency both show the conversion.
    std::vector<float> slow = Sine(441, 0.5, 0.5f, 22050);
    AudioVoice voice(*engine);
    voice.SetClip(AudioClip::FromInterleaved(slow, 1, 22050, "22k"));
    voice.Play();
    const auto out = Render(1.0);
    EXPECT_NEAR(LastAudible(out), 0.5, 0.01);
    EXPECT_NEAR(Frequency(out, 0.1, 0.4), 441, 2);

    voice.SetClip(Tone(440, 0.5, 0.5f, 2));
    voice.Play();
    const auto st = Render(0.2);
    // Left and right are opposite in the clip, so they must cancel in every frame; a shift of one
    // channel against the other would break this.
    for (std::size_t i = 0; i < st.size(); i += 2)
        ASSERT_NEAR(st[i], -st[i + 1], 1e-6);
}

} // namespace
