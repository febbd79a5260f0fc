#include "engine/RealClock.h"

#include <thread>

namespace engine {

RealClock::RealClock() : last(Steady::now()), frameStart(last) {}

double RealClock::NextFrameSeconds() {
    auto now = Steady::now();
    double s = std::chrono::duration<double>(now - last).count();
    last = now;
    frameStart = now;
    return s;
}

void RealClock::WaitForNextFrame(int targetFrameRate) {
    if (targetFrameRate <= 0) return;
    auto period =
        std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(1.0 / targetFrameRate));
    auto due = frameStart + period;
    if (Steady::now() < due) std::this_thread::sleep_until(due);
}

} // namespace engine
