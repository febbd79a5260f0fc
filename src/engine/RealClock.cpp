/*
 * Measures the seconds since the previous call, or since construction on the first call.
 */
#include "engine/RealClock.h"

namespace engine {

RealClock::RealClock() : last(Steady::now()) {}

double RealClock::NextFrameSeconds() {
    auto now = Steady::now();
    double s = std::chrono::duration<double>(now - last).count();
    last = now;
    return s;
}

} // namespace engine
