#include "persistence/OrgEffect.h"

#include <gtest/gtest.h>

#include <cmath>

using navaz::OrgEffect;

namespace {

constexpr float dt = 0.025f; // one frame at 40 fps

// Frames until the released level reaches exactly 0 (or -1 if not within `limit`).
int FramesToSilence(const OrgEffect& e, float level, int limit = 2000) {
    for (int i = 1; i <= limit; ++i)
        if ((level = e.ReleasedStep(level, dt)) == 0.f) return i;
    return -1;
}

TEST(OrgEffect, DefaultEnvelopeHoldsFullAndFallsLinearlyInOneSecond) {
    OrgEffect e;
    EXPECT_EQ(e.PressLevel(), 1.f);
    EXPECT_EQ(e.HeldStep(1.f, dt), 1.f);
    EXPECT_EQ(e.ReleaseLevel(1.f), 1.f);
    EXPECT_NEAR(e.ReleasedStep(1.f, dt), 1.f - dt, 1e-6);
    // 40 frames of 1/40 s, give or take the float remainder of the last one.
    EXPECT_NEAR(FramesToSilence(e, 1.f), 40, 1);
}

TEST(OrgEffect, SpecialValuesSelectTheirRules) {
    OrgEffect instant;
    instant.openSpeed = -1;
    instant.startVolume = 0.1f;
    instant.targetVolume = 0.3f;
    EXPECT_EQ(instant.PressLevel(), 1.f);
    EXPECT_EQ(instant.HeldStep(0.4f, dt), 1.f);

    OrgEffect cut;
    cut.closeSpeed = -1;
    EXPECT_EQ(cut.ReleasedStep(0.9f, dt), 0.f);

    OrgEffect ring;
    ring.closeSpeed = 0;
    ring.keyUpAudioValue = 0.5f;
    EXPECT_EQ(ring.ReleaseLevel(0.8f), 0.4f);
    EXPECT_EQ(ring.ReleasedStep(0.4f, dt), 0.4f);

    OrgEffect keep;
    keep.keyUpAudioValue = -1;
    EXPECT_EQ(keep.ReleaseLevel(0.7f), 0.7f);
}

TEST(OrgEffect, SwellCoversTwoDtOfTheRemainingDistancePerFrame) {
    OrgEffect e;
    e.startVolume = 0.2f;
    e.openSpeed = 2;
    float level = e.PressLevel();
    EXPECT_EQ(level, 0.2f);
    for (int i = 0; i < 3; ++i) {
        const float next = e.HeldStep(level, dt);
        EXPECT_NEAR(next - level, (1.f - level) * 2 * dt, 1e-6);
        level = next;
    }
}

TEST(OrgEffect, ProportionalReleaseDecaysByAFractionAndNeverJumpsToZero) {
    OrgEffect e;
    e.lerpMode = true;
    e.closeSpeed = 4;
    float level = 1.f;
    for (int i = 0; i < 10; ++i) {
        const float next = e.ReleasedStep(level, dt);
        EXPECT_NEAR(next, level * (1 - 4 * dt), 1e-6);
        level = next;
    }
    EXPECT_GT(level, 0.f);
    // 0.9^n reaches the silence floor after ~110 frames; a float decay left to itself
    // would stall on the smallest denormal and never stop the stream.
    const int frames = FramesToSilence(e, 1.f);
    EXPECT_GT(frames, 100);
    EXPECT_LT(frames, 120);
}

TEST(OrgEffect, TremoloFactorIsAClampedCosine) {
    OrgEffect e;
    e.echo_power = 0.3f;
    e.echo_speed = 20;
    EXPECT_NEAR(e.GetFactor(0, 0.5f), 0.8f, 1e-6);
    EXPECT_NEAR(e.GetFactor(3.14159265f / 20, 0.5f), 0.2f, 1e-5);
    EXPECT_EQ(e.GetFactor(0, 0.9f), 1.f);
    EXPECT_EQ(e.GetFactor(3.14159265f / 20, 0.1f), 0.f);
    // 20 rad/s is a period of 2π/20 ≈ 0.314 s, about 3.2 Hz.
    EXPECT_NEAR(e.GetFactor(2 * 3.14159265f / 20, 0.5f), e.GetFactor(0, 0.5f), 1e-5);
}

} // namespace
