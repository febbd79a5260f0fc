#pragma once

#include <limits>
#include <string>
#include <vector>

namespace navaz {

// A curve authored as key points, read by the progression (level → XP needed) and the
// rating display (average rating → star fill).
//
// Interpolation: between two neighbouring keys the value follows a cubic Hermite segment
// whose end slopes are the keys' outTangent / inTangent. A key authored without tangents
// takes the slope of the straight line to its neighbour, which makes that segment exactly
// linear, so a curve of plain (time, value) pairs interpolates linearly. Outside the first
// and last key the curve holds the end value (clamped), as players expect of a level table.
class KeyPointCurve {
  public:
    struct KeyPoint {
        float time = 0.f;
        float value = 0.f;
        // NaN means "not authored": the slope towards the neighbour is used.
        float inTangent = std::numeric_limits<float>::quiet_NaN();
        float outTangent = std::numeric_limits<float>::quiet_NaN();
    };

    std::vector<KeyPoint> keys;

    // Checks the authored keys: at least one, finite numbers, times strictly increasing.
    // Returns an empty string when valid, otherwise what is wrong.
    std::string Validate() const;

    // Value at time t. An empty curve evaluates to 0.
    float Evaluate(float t) const;
};

} // namespace navaz
