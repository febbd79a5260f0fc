/*
 * Checks how the world turns clock time into game time, fixed steps and delayed calls, and that
 * the random generator is repeatable and keeps to its ranges. The clock tests feed chosen frame
 * lengths through a ManualClock, call World::Step and compare counters kept by small components
 * with the fields of engine::Time. The random test needs no world.
 */
#include <gtest/gtest.h>

#include "engine/ManualClock.h"
#include "engine/World.h"

namespace {

// Counts fixed steps and records the deltaTime seen inside each, which must be the fixed step and
// not the frame's length.
struct FixedCounter : engine::Component {
    int fixed = 0;
    std::vector<float> deltas;
    void FixedUpdate() override {
        ++fixed;
        deltas.push_back(GetTime().deltaTime);
    }
};

TEST(FrameClock, FixedStepsFollowTheAccumulator) {
    struct Frame {
        double seconds;
        int fixedSteps;
    };
    // 0.05 → 2 steps, 0.01 kept; + 0.01 → 1; 0.039 → 1 (0.019 kept); + 0.001 → 1.
    Frame frames[] = {{0.05, 2}, {0.01, 1}, {0.039, 1}, {0.001, 1}, {0.0, 0}, {0.02, 1}, {0.1, 5}};
    engine::World w;
    // The world takes ownership on the next line. The raw pointer is kept only to change the step
    // later and stays valid while the world holds this clock.
    auto* clock = new engine::ManualClock(0.05);
    w.SetClock(std::unique_ptr<engine::Clock>(clock));
    auto& c = w.GetScene().CreateNode("n").AddComponent<FixedCounter>();
    int frameNo = 0;
    for (const Frame& f : frames) {
        clock->SetStep(f.seconds);
        int before = c.fixed;
        w.Step();
        EXPECT_EQ(c.fixed - before, f.fixedSteps) << "frame " << frameNo << " of " << f.seconds << " s";
        ++frameNo;
    }
    for (float d : c.deltas)
        EXPECT_FLOAT_EQ(d, 0.02f) << "deltaTime inside a fixed step";
    // The last frame was 0.1 s long, so deltaTime must be back to that after its five fixed steps.
    EXPECT_FLOAT_EQ(w.GetTime().deltaTime, 0.1f) << "restored after the steps";
}

TEST(FrameClock, LongFramesAreCappedAndPausedTimeRunsNoFixedSteps) {
    engine::World w;
    auto* clock = new engine::ManualClock(5.0);
    w.SetClock(std::unique_ptr<engine::Clock>(clock));
    engine::Time& t = w.GetTime();
    auto& c = w.GetScene().CreateNode("n").AddComponent<FixedCounter>();
    // One stall of 5 s: deltaTime is capped, while the unscaled delta and the real time keep the
    // full 5 s.
    w.Step();
    EXPECT_EQ(c.fixed, t.maximumFixedStepsPerFrame) << "a stall runs a bounded number of steps";
    EXPECT_FLOAT_EQ(t.deltaTime, t.maximumDeltaTime);
    EXPECT_FLOAT_EQ(t.unscaledDeltaTime, 5.0f);
    EXPECT_DOUBLE_EQ(t.realtimeSinceStartup, 5.0);
    EXPECT_NEAR(t.fixedTime, t.time, 0.02) << "the fixed clock catches up with game time";
    clock->SetStep(0.02);
    // A frame of exactly one fixed step. Time left over from the stall would show up here as extra
    // steps.
    w.Step();
    EXPECT_EQ(c.fixed, t.maximumFixedStepsPerFrame + 1) << "the dropped backlog does not come back";

    t.timeScale = 0;
    double before = t.time;
    w.Step();
    w.Step();
    EXPECT_EQ(c.fixed, t.maximumFixedStepsPerFrame + 1);
    EXPECT_DOUBLE_EQ(t.time, before);
    // Real time runs on while paused: 5 s plus three frames of 0.02 s, two of them at time scale
    // 0.
    EXPECT_DOUBLE_EQ(t.realtimeSinceStartup, 5.06);
    EXPECT_EQ(t.frameCount, 4);
}

TEST(FrameClock, DelayedCallsUseGameTime) {
    struct Caller : engine::Component {
        std::vector<int64_t> calls, repeats;
    };
    engine::World w;
    w.SetClock(std::make_unique<engine::ManualClock>(0.1));
    auto& c = w.GetScene().CreateNode("n").AddComponent<Caller>();
    // At 0.1 s a frame the single call is due in frame 3. The repeating one first fires after 0.2
    // s and then every 0.2 s, in frames 2, 4 and 6; its next turn, frame 8, lies beyond the seven
    // steps.
    c.Invoke([&] { c.calls.push_back(w.GetTime().frameCount); }, 0.3);
    c.InvokeRepeating([&] { c.repeats.push_back(w.GetTime().frameCount); }, 0.2, 0.2);
    EXPECT_TRUE(c.IsInvoking());
    for (int i = 0; i < 7; ++i)
        w.Step();
    EXPECT_EQ(c.calls, (std::vector<int64_t>{3}));
    EXPECT_EQ(c.repeats, (std::vector<int64_t>{2, 4, 6}));
    c.CancelInvoke();
    EXPECT_FALSE(c.IsInvoking());
    for (int i = 0; i < 4; ++i)
        w.Step();
    EXPECT_EQ(c.repeats.size(), 3u);

    // Destroying the component drops its calls.
    bool fired = false;
    // Writes to a local, since the component and its vectors are gone once the node is destroyed.
    c.Invoke([&] { fired = true; }, 0.1);
    c.GetNode().Destroy();
    for (int i = 0; i < 3; ++i)
        w.Step();
    EXPECT_FALSE(fired);
}

} // namespace

namespace {

TEST(Random, SeededDrawsRepeatAndStayInRange) {
    // Both generators must make the same calls in the same order, or their sequences drift apart
    // and the comparisons fail.
    engine::Random a(42), b(42);
    for (int i = 0; i < 200; ++i) {
        // Integer arguments exclude the upper bound; the float draw below may return it.
        int x = a.Range(999, 9999999);
        EXPECT_EQ(x, b.Range(999, 9999999));
        EXPECT_GE(x, 999);
        EXPECT_LT(x, 9999999);
        float f = a.Range(0.05f, 0.1f);
        EXPECT_EQ(f, b.Range(0.05f, 0.1f));
        EXPECT_GE(f, 0.05f);
        EXPECT_LE(f, 0.1f);
    }
    EXPECT_EQ(a.Range(5, 5), 5) << "empty range";
    EXPECT_EQ(a.Range(3.0f, 3.0f), 3.0f);
    // Twenty possible values over 2000 draws give about a hundred hits each. The fixed seed makes
    // the outcome the same in every run.
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 2000; ++i) {
        int v = a.Range(-10, 10);
        sawLow |= v == -10;
        sawHigh |= v == 9;
        ASSERT_LT(v, 10);
    }
    EXPECT_TRUE(sawLow && sawHigh) << "both ends of an integer range come up";
}

} // namespace
