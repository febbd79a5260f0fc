#pragma once
// Running figures of one latency: how many were seen, the last, the smallest, the
// largest and the mean, in milliseconds. Main thread.

#include <algorithm>

namespace platform {

struct LatencyStats {
    int count = 0;
    double lastMs = 0, minMs = 0, maxMs = 0, meanMs = 0;

    void Add(double ms) {
        lastMs = ms;
        minMs = count == 0 ? ms : std::min(minMs, ms);
        maxMs = count == 0 ? ms : std::max(maxMs, ms);
        meanMs += (ms - meanMs) / (count + 1);
        ++count;
    }
};

} // namespace platform
