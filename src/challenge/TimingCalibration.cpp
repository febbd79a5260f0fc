/*
 * Keeps the timing offset as one saved integer, clamped to LimitMs both on writing and on reading,
 * so a stored value outside the range is pulled in as well. FromTaps works out an offset from
 * click and tap times and only returns it; nothing is stored until SetMilliseconds is called.
 */
#include "challenge/TimingCalibration.h"

#include <algorithm>
#include <cmath>

#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"

namespace navaz {

int TimingCalibration::Milliseconds() {
    return std::clamp(SaveSystem::GetInt(SaveKeys::settingTimingCalibration, 0), -LimitMs, LimitMs);
}

void TimingCalibration::SetMilliseconds(int ms) {
    SaveSystem::SetInt(SaveKeys::settingTimingCalibration, std::clamp(ms, -LimitMs, LimitMs));
    SaveSystem::Save();
}

int TimingCalibration::Median(std::vector<int> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n % 2 == 1) return values[n / 2];
    // Dividing by 2.0 keeps the half for lround: 10 and 13 give 11.5, so 12.
    return static_cast<int>(std::lround((values[n / 2 - 1] + values[n / 2]) / 2.0));
}

std::optional<int> TimingCalibration::FromTaps(const std::vector<double>& clicks,
                                               const std::vector<double>& taps, double window) {
    std::vector<bool> used(taps.size(), false);
    std::vector<int> offsets;
    for (double click : clicks) {
        int best = -1;
        for (size_t i = 0; i < taps.size(); ++i) {
            // Clicks claim taps in their own order, so a tap already taken is passed over even if
            // it lies nearer to this click.
            if (used[i] || std::fabs(taps[i] - click) > window) continue;
            if (best < 0 || std::fabs(taps[i] - click) < std::fabs(taps[static_cast<size_t>(best)] - click))
                best = static_cast<int>(i);
        }
        if (best < 0) continue;
        used[static_cast<size_t>(best)] = true;
        offsets.push_back(static_cast<int>(std::lround((taps[static_cast<size_t>(best)] - click) * 1000)));
    }
    if (static_cast<int>(offsets.size()) < MinTaps) return std::nullopt;
    return std::clamp(Median(offsets), -LimitMs, LimitMs);
}

} // namespace navaz
