#include "ServiceRules.h"

#include <algorithm>
#include <cmath>

namespace service {

int32_t ServiceRules::LevelForScore(int64_t score) {
    if (score <= 0) return 1;
    double level = 1 + std::floor(std::sqrt(double(score) / 5.0));
    return int32_t(std::min(level, 1000000.0));
}

int64_t ServiceRules::MaxStars(int64_t noteCount) {
    if (noteCount <= 0) return 0;
    // The client computes a star's cost in floating point and truncates; do the same.
    auto starCost = int64_t(5.0 * double(noteCount) * 0.8 / 3.0);
    if (starCost < 1) return noteCount;
    return std::min(noteCount, 5 * noteCount / starCost);
}

} // namespace service
