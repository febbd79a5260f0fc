/*
 * Hands out one stored step for every frame; the `> 0` tests also turn NaN into zero.
 */
#include "engine/ManualClock.h"

namespace engine {

ManualClock::ManualClock(double stepSeconds) : step(stepSeconds > 0 ? stepSeconds : 0) {}

double ManualClock::NextFrameSeconds() {
    return step;
}

void ManualClock::SetStep(double stepSeconds) {
    step = stepSeconds > 0 ? stepSeconds : 0;
}

} // namespace engine
