// How a key voice's level is heard: the voice pushes its envelope to the pool about 12
// times a second, and the pool must turn those points into a smooth level, not a
// staircase ("zipper" steps). The gain the mix applied is read back 1 ms at a time by
// comparing each note with the same note at a steady level.
#include "KeyboardRig.h"

#include "persistence/OrgEffect.h"
#include "persistence/OrgProfile.h"
#include "platform/audio/AudioRenderer.h"

#include <cstdio>

namespace navaz::testing {
namespace {

constexpr int Window = 48; // 1 ms
constexpr int Key = 25;    // middle C

struct Take {
    std::vector<float> left;
    int releaseStep = 0; // the step whose mix starts with the key-up
    int stopStep = -1;   // the step whose mix starts with the stream's Stop
};

// Presses the key with the effect, holds it `holdSteps` frames, releases it and renders
// until the voice has stopped (at most `steps` frames in all), then a little silence.
Take Play(KeyboardRig& rig, const OrgEffect& effect, int holdSteps, int steps) {
    *rig.manager->currentProfile->effect = effect;
    OrgKey& key = rig.Key(Key);
    Take take;
    key.RecorderPressStatusEvent(true);
    for (int s = 0; s < steps; ++s) {
        if (s == holdSteps) {
            key.RecorderPressStatusEvent(false);
            take.releaseStep = s;
        }
        const bool wasPlaying = key.keyAudio->isPlaying;
        rig.Step();
        if (wasPlaying && !key.keyAudio->isPlaying && take.stopStep < 0) take.stopStep = s;
        for (std::size_t i = 0; i < rig.lastMix.size(); i += 2)
            take.left.push_back(rig.lastMix[i]);
    }
    // In mix time: what the step mixed from its first sample reaches the device after the
    // output stage's look-ahead.
    take.left.erase(take.left.begin(), take.left.begin() + platform::AudioRenderer::OutputDelayFrames);
    if (key.keyAudio->isPlaying) { // a steady take: end it
        rig.manager->currentProfile->effect->closeSpeed = -1;
        key.RecorderPressStatusEvent(true);
        key.RecorderPressStatusEvent(false);
    }
    rig.Step(4);
    return take;
}

OrgEffect Steady() {
    OrgEffect e;
    e.openSpeed = -1;
    e.closeSpeed = 0;
    e.keyUpAudioValue = -1;
    return e;
}

// Least-squares gain of each 1 ms window against the steady take; NaN where the note is
// too quiet to tell.
std::vector<double> Gains(const Take& take, const Take& steady) {
    std::vector<double> g(take.left.size() / Window);
    for (std::size_t w = 0; w < g.size(); ++w) {
        double xy = 0, yy = 0;
        for (std::size_t i = w * Window; i < (w + 1) * Window; ++i) {
            xy += double(take.left[i]) * steady.left[i];
            yy += double(steady.left[i]) * steady.left[i];
        }
        g[w] = yy > 1e-7 * Window ? xy / yy : std::nan("");
    }
    return g;
}

struct Shape {
    double largestBend = 0;   // largest change of slope between neighbouring windows
    double largestJump = 0;   // largest change of gain within 3 ms
    double residualDb = -200; // energy of the steps against the level, dB
};

// The level's shape over windows [from, to).
Shape Measure(const std::vector<double>& g, int from, int to) {
    Shape s;
    for (int w = from + 1; w + 1 < to; ++w)
        if (!std::isnan(g[w - 1] + g[w] + g[w + 1]))
            s.largestBend = std::max(s.largestBend, std::fabs(g[w + 1] - 2 * g[w] + g[w - 1]));
    for (int w = from; w + 3 < to; ++w)
        if (!std::isnan(g[w] + g[w + 3])) s.largestJump = std::max(s.largestJump, std::fabs(g[w + 3] - g[w]));
    // Steps stand out against a 25 ms moving average; a glide, near enough a straight
    // line over 25 ms, does not.
    constexpr int Half = 12;
    double residual = 0, level = 0;
    for (int w = from + Half; w + Half < to; ++w) {
        double mean = 0;
        for (int k = -Half; k <= Half; ++k)
            mean += g[w + k];
        mean /= 2 * Half + 1;
        if (std::isnan(mean)) continue;
        residual += (g[w] - mean) * (g[w] - mean);
        level += g[w] * g[w];
    }
    if (residual > 0 && level > 0) s.residualDb = 10 * std::log10(residual / level);
    return s;
}

int WindowOf(int step) {
    return step * KeyboardRig::FramesPerStep / Window;
}

// The release of the shipped sustained sets, with their own envelopes and with the default
// one (linear fall over a second). Pushed 12 times a second and each change ramped over
// 2.7 ms, a release was heard as steps of 0.2 to 0.6 in gain, each taken in about 3 ms:
// slope changes of 0.05 to 0.2 between neighbouring milliseconds. Gliding between the
// pushed points leaves a tenth of that, where the envelope itself bends (the fade's start,
// a set's key-up drop).
TEST(KeyLevelSmoothness, ReleasesAndSwellsGlideBetweenThePushedLevels) {
    struct Case {
        const char* set;
        bool catalogueEffect;
        int holdSteps, steps;
        double largestBend; // per 1 ms window
    };
    const Case cases[] = {
        {"accordion", true, 20, 40, 0.02},
        {"accordion", false, 20, 72, 0.005},
        {"ney", true, 20, 40, 0.01},
        {"ney", false, 20, 72, 0.005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set) + (c.catalogueEffect ? " own envelope" : " default envelope"));
        KeyboardRig rig(c.set);
        ASSERT_TRUE(rig.WaitReady());
        ASSERT_EQ(rig.manager->currentProfile->key, c.set);
        const OrgEffect own = *rig.manager->currentProfile->effect;
        const Take steady = Play(rig, Steady(), c.steps, c.steps);
        const Take take = Play(rig, c.catalogueEffect ? own : OrgEffect{}, c.holdSteps, c.steps);
        ASSERT_GT(take.stopStep, take.releaseStep);
        const auto g = Gains(take, steady);

        const Shape swell = Measure(g, 1, WindowOf(take.releaseStep));
        const Shape release = Measure(g, WindowOf(take.releaseStep), WindowOf(take.stopStep));
        std::printf("%-9s %-8s swell: bend %.4f jump %.4f residual %6.1f dB | release %3d ms: bend %.4f jump "
                    "%.4f residual %6.1f dB\n",
                    c.set, c.catalogueEffect ? "own" : "default", swell.largestBend, swell.largestJump,
                    swell.residualDb, (take.stopStep - take.releaseStep) * 25, release.largestBend,
                    release.largestJump, release.residualDb);
        EXPECT_LT(release.largestBend, c.largestBend);
        EXPECT_LT(swell.largestBend, c.largestBend);
        // The release does fall: the measurement reads a real fade.
        EXPECT_LT(g[WindowOf(take.stopStep) - 2], 0.5 * g[WindowOf(take.releaseStep) - 1]);
    }
}

// The glide must not slow what has to be immediate: a note starts at its level in its
// first millisecond, and "silence at once" is silent within the stop's 2.7 ms fade.
TEST(KeyLevelSmoothness, PressAndSilenceAtOnceStayImmediate) {
    KeyboardRig rig("ney");
    ASSERT_TRUE(rig.WaitReady());
    const Take steady = Play(rig, Steady(), 12, 12);
    OrgEffect cut;
    cut.closeSpeed = -1;
    for (int hold : {1, 3, 6}) { // the key-up lands at different points of the push cycle
        SCOPED_TRACE(hold);
        const Take take = Play(rig, cut, hold, 12);
        ASSERT_EQ(take.stopStep, hold);
        const auto g = Gains(take, steady);
        EXPECT_NEAR(g[1], 1.0, 0.01);
        const int stop = WindowOf(take.stopStep);
        EXPECT_NEAR(g[stop - 1], 1.0, 0.01) << "full level up to the stop";
        for (int w = stop + 3; w < WindowOf(take.stopStep + 1); ++w)
            ASSERT_EQ(g[w], 0.0) << "window " << w - stop;
    }
}

} // namespace
} // namespace navaz::testing
