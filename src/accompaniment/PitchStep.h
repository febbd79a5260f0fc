#pragma once

#include <string>

namespace navaz {

// The rhythm transposition steps of the instrument panel. Values accumulate in 32-bit
// floats (25 steps up from 1 give 1.4999995), which is why the guards sit at 1.49 / 0.51
// rather than at the end values.
class PitchStep {
  public:
    static constexpr float Step = 0.02f;

    static float Up(float pitch) { return pitch < 1.49f ? pitch + Step : pitch; }
    static float Down(float pitch) { return pitch > 0.51f ? pitch - Step : pitch; }
    // The mixer's companion value.
    static float Shifter(float pitch) { return 1.f - (pitch - 1.f); }
    // The label text: at most two decimals, no trailing zeros, no leading zero
    // (1 → "1", 1.5 → "1.5", 0.5 → ".5", 1.02 → "1.02").
    static std::string Label(float pitch);
};

} // namespace navaz
