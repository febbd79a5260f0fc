/*
 * Checks curve evaluation between and beyond the key points, with and without tangents, and the
 * text Validate returns, which is empty for a usable curve.
 */
#include "persistence/KeyPointCurve.h"

#include <gtest/gtest.h>

using navaz::KeyPointCurve;

namespace {

KeyPointCurve Curve(std::initializer_list<KeyPointCurve::KeyPoint> keys) {
    KeyPointCurve c;
    c.keys = keys;
    return c;
}

// Between (3, 30) and (5, 20), t = 4 gives 25; outside the points the nearest end value holds.
TEST(KeyPointCurve, PlainKeysInterpolateLinearlyAndClampOutside) {
    const KeyPointCurve c = Curve({{1, 10}, {3, 30}, {5, 20}});
    const struct {
        float t, v;
    } cases[] = {
        {-4, 10}, {1, 10}, {2, 20}, {3, 30}, {4, 25}, {5, 20}, {99, 20},
    };
    for (auto [t, v] : cases)
        EXPECT_NEAR(c.Evaluate(t), v, 1e-4) << "t=" << t;
}

TEST(KeyPointCurve, AuthoredTangentsShapeTheSegment) {
    // Flat tangents at both ends: an ease-in-out S, through the midpoint value.
    KeyPointCurve::KeyPoint a{0, 0, 0, 0}, b{1, 1, 0, 0};
    const KeyPointCurve c = Curve({a, b});
    EXPECT_NEAR(c.Evaluate(0.5f), 0.5f, 1e-6);
    // With flat ends the cubic is 3t² - 2t³: 0.1875 - 0.03125 = 0.15625.
    EXPECT_NEAR(c.Evaluate(0.25f), 0.15625f, 1e-6);
    EXPECT_LT(c.Evaluate(0.1f), 0.1f);
}

TEST(KeyPointCurve, ValidationNamesTheFault) {
    EXPECT_NE(KeyPointCurve{}.Validate(), "");
    // Equal times are refused, and the later point is named, counting from 0.
    EXPECT_NE(Curve({{1, 1}, {1, 2}}).Validate().find("key 1"), std::string::npos);
    EXPECT_EQ(Curve({{1, 1}}).Validate(), "");
    EXPECT_FLOAT_EQ(Curve({{1, 7}}).Evaluate(40), 7);
}

} // namespace
