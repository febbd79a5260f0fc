#include "platform/audio/PeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace platform {

PeakLimiter::PeakLimiter(int sampleRate) noexcept
    : releaseCoefficient(1.0f - std::exp(-1.0f / (ReleaseSeconds * static_cast<float>(sampleRate)))) {
    Reset();
}

void PeakLimiter::Reset() noexcept {
    delay.fill(0.0f);
    delayPos = 0;
    minHead = minCount = 0;
    frame = 0;
    held = 1;
    box.fill(1.0f);
    boxPos = 0;
    boxSum = WindowFrames;
    gain = 1;
}

void PeakLimiter::Process(float& left, float& right) noexcept {
    const float peak = std::max(std::fabs(left), std::fabs(right));
    const float needed = peak > Threshold ? Threshold / peak : 1.0f;

    // Sliding minimum over this frame and the HoldFrames - 1 before it: the oldest candidate
    // leaves the window, and those no smaller than the newcomer can never be the minimum again.
    if (minCount > 0 && minFrame[minHead] <= frame - HoldFrames) {
        minHead = (minHead + 1) % HoldFrames;
        --minCount;
    }
    while (minCount > 0 && minValue[(minHead + minCount - 1) % HoldFrames] >= needed)
        --minCount;
    const int slot = (minHead + minCount) % HoldFrames;
    minValue[slot] = needed;
    minFrame[slot] = frame;
    ++minCount;
    ++frame;

    // Down at once to the window's minimum, back up at the release rate.
    held = std::min(minValue[minHead], held + (1.0f - held) * releaseCoefficient);

    boxSum += static_cast<double>(held) - box[boxPos];
    box[boxPos] = held;
    if (++boxPos == WindowFrames) {
        boxPos = 0;
        double exact = 0;
        for (float v : box)
            exact += v;
        boxSum = exact;
    }
    gain = static_cast<float>(boxSum / WindowFrames);

    const float outL = delay[2 * delayPos], outR = delay[2 * delayPos + 1];
    delay[2 * delayPos] = left;
    delay[2 * delayPos + 1] = right;
    if (++delayPos == DelayFrames) delayPos = 0;
    // The average can round a hair above what the frame needs; that never gets near the ceiling.
    left = std::clamp(outL * gain, -Ceiling, Ceiling);
    right = std::clamp(outR * gain, -Ceiling, Ceiling);
}

} // namespace platform
