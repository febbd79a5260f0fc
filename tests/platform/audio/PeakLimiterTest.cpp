// The output stage's look-ahead limiter on its own, sample by sample, and in the engine.
#include "platform/audio/PeakLimiter.h"
#include "AudioFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace audiotest {
namespace {

using platform::PeakLimiter;

struct Limited {
    std::vector<float> out, gain; // left channel
};

Limited Limit(const std::vector<float>& mono) {
    PeakLimiter limiter;
    Limited r;
    for (float v : mono) {
        float l = v, rr = -v;
        limiter.Process(l, rr);
        EXPECT_EQ(l, -rr);
        r.out.push_back(l);
        r.gain.push_back(limiter.Gain());
    }
    return r;
}

std::vector<float> Tone(double hz, double seconds, float amplitude, double silenceBefore = 0.01) {
    std::vector<float> s(static_cast<size_t>(silenceBefore * Rate), 0.0f);
    for (float v : Sine(hz, seconds, amplitude))
        s.push_back(v);
    s.resize(s.size() + static_cast<size_t>(0.6 * Rate), 0.0f);
    return s;
}

TEST(PeakLimiter, MaterialBelowTheThresholdPassesUnchangedOnlyDelayed) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-PeakLimiter::Threshold, PeakLimiter::Threshold);
    std::vector<float> in(Rate / 4);
    for (float& v : in)
        v = noise(random);
    const Limited r = Limit(in);
    for (size_t i = 0; i + PeakLimiter::DelayFrames < in.size(); ++i)
        ASSERT_EQ(r.out[i + PeakLimiter::DelayFrames], in[i]) << i;
    for (float g : r.gain)
        ASSERT_EQ(g, 1.0f);
}

// Overloads of every size and shape: none reaches the ceiling, a held one is brought right to
// the threshold (not far below), the wave keeps its shape (no flat tops), and the gain glides
// rather than steps.
TEST(PeakLimiter, LoudPeaksStayUnderTheCeilingWithoutSteps) {
    struct Case {
        const char* name;
        std::vector<float> signal;
        bool held; // long enough for the peak to settle at the threshold
    };
    std::vector<float> spike(Rate / 10, 0.0f);
    spike[2000] = 4.0f;
    spike[2001] = -3.0f;
    const std::vector<Case> cases = {
        {"just over, 440 Hz", Tone(440, 0.5, 1.0f), true},
        {"6 dB over, 440 Hz, from silence", Tone(440, 0.5, 1.74f, 0), true},
        {"20 dB over, 65 Hz", Tone(65.4, 0.8, 8.7f), true},
        {"a lone spike", spike, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Limited r = Limit(c.signal);
        float peak = 0, steepest = 0;
        int flat = 0;
        for (size_t i = 1; i < r.out.size(); ++i) {
            peak = std::max(peak, std::fabs(r.out[i]));
            steepest = std::max(steepest, std::fabs(r.gain[i] - r.gain[i - 1]));
            flat += std::fabs(r.out[i]) > 0.8f * PeakLimiter::Threshold && r.out[i] == r.out[i - 1];
        }
        EXPECT_LT(peak, PeakLimiter::Ceiling);
        EXPECT_LE(peak, PeakLimiter::Threshold * 1.0001f);
        if (c.held) {
            EXPECT_GT(peak, 0.97f * PeakLimiter::Threshold);
        }
        EXPECT_EQ(flat, 0);
        EXPECT_LE(steepest, 1.0f / PeakLimiter::WindowFrames + 1e-6f);
    }
}

// A held low chord note at 6 dB over: once settled, the gain stays put through every cycle
// (no pumping), and after the note the gain comes back over a fraction of a second.
TEST(PeakLimiter, AHeldOverloadIsTurnedDownEvenlyAndLetGoSlowly) {
    const double seconds = 1.0;
    const std::vector<float> in = Tone(65.4, seconds, 1.74f, 0);
    const Limited r = Limit(in);
    float lo = 1, hi = 0;
    for (size_t i = Rate / 2; i < size_t(seconds * Rate); ++i) {
        lo = std::min(lo, r.gain[i]);
        hi = std::max(hi, r.gain[i]);
    }
    EXPECT_NEAR(lo, 0.5f, 0.02f);
    EXPECT_LT(hi - lo, 0.002f) << "the gain ripples with the wave";
    const size_t end = size_t(seconds * Rate) + PeakLimiter::DelayFrames;
    EXPECT_LT(r.gain[end + Rate * 3 / 100], 0.6f) << "no snap back after 30 ms";
    EXPECT_GT(r.gain[end + Rate * 3 / 10], 0.9f) << "most of the way back after 0.3 s";
}

// In the engine: sixteen loud streams on the player's output stage come out under the
// ceiling, still a tone, and a sound starts after the look-ahead at the mix's headroom.
struct OutputStageTest : AudioFixture {
    void SetUp() override {
        AudioFixture::SetUp();
        auto dev = std::make_unique<platform::OfflineAudioDevice>(Buffer);
        device = dev.get();
        engine = std::make_unique<platform::AudioEngine>(std::move(dev));
        ASSERT_TRUE(engine->Start());
    }
};

TEST_F(OutputStageTest, ManyLoudStreamsAreTurnedDownInsteadOfClipped) {
    const auto path = Write("loud", Sine(480, 0.25, 0.9f));
    const int file = LoadAndWait(path);
    const auto clip = Decode(path);
    Render(0.01);
    Pool().Play(file, 1, -1, 1, -1, 1);
    const auto first = device->Render(Buffer);
    const float headroom = platform::MixOutput{}.headroom;
    for (int i = 0; i < Buffer; ++i) {
        const float want =
            i < PeakLimiter::DelayFrames ? 0.0f : clip->Data()[i - PeakLimiter::DelayFrames] * headroom;
        ASSERT_FLOAT_EQ(first[2 * i], want) << i;
    }
    for (int i = 1; i < 16; ++i)
        Pool().Play(file, 1, -1, 1, -1, 1);
    const auto out = Render(0.2);
    float peak = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
        peak = std::max(peak, std::fabs(out[i]));
    EXPECT_LT(peak, PeakLimiter::Ceiling);
    EXPECT_GT(peak, 0.97f * PeakLimiter::Threshold);
    // Still the tone, not a square wave.
    EXPECT_NEAR(Rms(out, 0.1, 0.2), PeakLimiter::Threshold / std::sqrt(2.0), 0.03);
}

} // namespace
} // namespace audiotest
