/*
 * Draws integers and floats from one engine, so the results depend on the seed and on the order of
 * calls.
 */
#include "engine/Random.h"

#include <utility>

namespace engine {

Random::Random() : engine(std::random_device{}()) {}

int Random::Range(int minInclusive, int maxExclusive) {
    // An empty range uses up no draw and keeps the distribution's bounds valid.
    if (maxExclusive <= minInclusive) return minInclusive;
    std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
    return d(engine);
}

float Random::Range(float min, float max) {
    if (max < min) std::swap(min, max);
    if (max == min) return min;
    // Closed interval: draw over 2^24 + 1 evenly spaced points.
    constexpr uint32_t steps = 1u << 24;
    // A float holds 0 and 2^24 exactly, so the quotient can reach exactly 0 and exactly 1.
    std::uniform_int_distribution<uint32_t> d(0, steps);
    return min + (max - min) * (static_cast<float>(d(engine)) / static_cast<float>(steps));
}

} // namespace engine
