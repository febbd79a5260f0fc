#pragma once
// Waiting on the headless app (or a bare world) while a real service or process answers in real
// time: frames stepped about a millisecond of wall time apart.
#include <chrono>
#include <functional>
#include <thread>

namespace live {

// Steps `frames` (an app or a world) until `done`; false when `seconds` of wall time pass first.
template <class Frames> bool StepUntil(Frames& frames, const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        frames.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace live
