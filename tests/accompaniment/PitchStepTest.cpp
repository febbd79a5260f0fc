/*
 * Walks a pitch factor from 1 to both ends of its range, feeding each result into the next call,
 * and checks the label at each stop; fixed values then test the label's rounding alone.
 */
#include "accompaniment/PitchStep.h"

#include <gtest/gtest.h>

#include <string>

using navaz::PitchStep;

namespace {

TEST(PitchStep, TwentyFiveStepsReachTheEndsAndFurtherStepsAreRefused) {
    float up = 1.f, down = 1.f;
    for (int i = 0; i < 25; ++i) {
        up = PitchStep::Up(up);
        down = PitchStep::Down(down);
    }
    EXPECT_NEAR(up, 1.5f, 1e-5);
    EXPECT_LT(up, 1.5f); // accumulated in float: 1.4999995
    EXPECT_NEAR(down, 0.5f, 1e-5);
    // A refused step returns its argument unchanged, hence the exact comparison. The sum stops
    // just under 1.5, so a bare "below the end" test would let a 26th step through.
    EXPECT_EQ(PitchStep::Up(up), up);
    EXPECT_EQ(PitchStep::Down(down), down);
    EXPECT_EQ(PitchStep::Label(up), "1.5");
    EXPECT_EQ(PitchStep::Label(down), ".5");
    EXPECT_NEAR(PitchStep::Shifter(up), 0.5f, 1e-5);

    // Every value the steps reach, drift and all, shows the hundredths it stands for.
    for (const bool rising : {true, false}) {
        float p = 1.f;
        for (int k = 1; k <= 25; ++k) {
            p = rising ? PitchStep::Up(p) : PitchStep::Down(p);
            const std::string label = PitchStep::Label(p);
            SCOPED_TRACE(label);
            // The expected value comes from k directly, so no drift builds up in it: k = 3 gives
            // 1.06 rising and 0.94 falling. The added 0 turns .94 into 0.94.
            EXPECT_NEAR(std::stod("0" + label), 1 + (rising ? 0.02 : -0.02) * k, 1e-9);
            // A text of 1.10 would pass the numeric check above.
            EXPECT_NE(label.back(), '0');
        }
    }
}

TEST(PitchStep, LabelHasNoTrailingOrLeadingZero) {
    const struct {
        float pitch;
        const char* text;
    } cases[] = {
        {1.f, "1"},
        {1.5f, "1.5"},
        {0.5f, ".5"},
        {1.02f, "1.02"},
        {1.1f, "1.1"},
        {0.98f, ".98"},
        {1.2f, "1.2"},
        {1.4999995f, "1.5"},
        {0.f, ""},
        {12.345f, "12.35"},
        // rounded on the float's 7 significant digits, not on its binary value
        {1.005f, "1.01"},
        {1.015f, "1.02"},
        {0.125f, ".13"},
        {1.004999f, "1"},
    };
    for (auto c : cases)
        EXPECT_EQ(PitchStep::Label(c.pitch), c.text) << c.pitch;
}

} // namespace
