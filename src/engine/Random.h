#pragma once
// The game's random numbers. One per World, so a test or the headless runner can seed it
// and replay the same draws. Main thread only.

#include <cstdint>
#include <random>

namespace engine {

class Random {
  public:
    // Seeded from the system's entropy source.
    Random();
    explicit Random(uint64_t seed) : engine(seed) {}
    void Seed(uint64_t seed) { engine.seed(seed); }

    // minInclusive .. maxExclusive - 1; minInclusive when the range is empty.
    int Range(int minInclusive, int maxExclusive);
    // min .. max, both ends included; the bounds may come in either order.
    float Range(float min, float max);
    // 0 .. 1, both ends included.
    float Value() { return Range(0.0f, 1.0f); }

  private:
    std::mt19937_64 engine;
};

} // namespace engine
