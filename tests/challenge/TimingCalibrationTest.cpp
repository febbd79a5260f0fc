// The calibration's arithmetic: which tap answers which click, and the median of the offsets.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "challenge/TimingCalibration.h"

namespace {

using navaz::TimingCalibration;

TEST(TimingCalibration, TheMedianOfTheOffsets) {
    struct Case {
        std::vector<int> values;
        int median;
    };
    // The values may come unsorted. An even count takes the mean of the middle two, rounded to a
    // whole number: 20 and 31 give 25.5, so 26. An empty list gives 0.
    for (const Case& c : std::vector<Case>{{{}, 0},
                                           {{40}, 40},
                                           {{50, 10, 30}, 30},
                                           {{10, 20, 31, 41}, 26},
                                           {{-30, -10}, -20},
                                           {{5, 6}, 6}}) {
        EXPECT_EQ(TimingCalibration::Median(c.values), c.median);
    }
}

TEST(TimingCalibration, EachClickTakesItsNearestTapOnce) {
    const std::vector<double> clicks = {1.0, 1.75, 2.5, 3.25, 4.0, 4.75, 5.5, 6.25};
    struct Case {
        const char* what;
        std::vector<double> taps;
        std::optional<int> ms;
    };
    // A result needs five answered clicks. The taps from 1.4 to 6.6 lie 350 ms from 1.75, 3.25,
    // 4.75 or 6.25, two to a click, so at most four clicks are answered. The wild tap is 350 ms
    // late and leaves the median at 20; a steady 360 ms lag comes back as 300.
    const std::vector<Case> cases = {
        {"every tap 40 ms late", {1.04, 1.79, 2.54, 3.29, 4.04, 4.79, 5.54, 6.29}, 40},
        {"early and late, one wild", {0.98, 1.77, 2.52, 3.24, 4.03, 4.69, 5.53, 6.6}, 20},
        {"five taps are enough", {1.05, 1.80, 2.55, 3.30, 4.05}, 50},
        {"four are not", {1.05, 1.80, 2.55, 3.30}, std::nullopt},
        {"a double tap answers one click", {1.02, 1.03, 1.04, 1.05, 1.06, 1.07, 1.08, 1.09}, std::nullopt},
        {"taps between the clicks answer none", {1.4, 2.1, 2.9, 3.6, 4.4, 5.1, 5.9, 6.6}, std::nullopt},
        {"a long lag is held at the limit", {1.36, 2.11, 2.86, 3.61, 4.36, 5.11, 5.86, 6.61}, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 0.375 s is half the 0.75 s between clicks, so neighbouring clicks' windows meet without
        // overlapping.
        EXPECT_EQ(TimingCalibration::FromTaps(clicks, c.taps, 0.375), c.ms);
    }
}

} // namespace
