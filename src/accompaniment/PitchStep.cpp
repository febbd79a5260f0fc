#include "accompaniment/PitchStep.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace navaz {

std::string PitchStep::Label(float pitch) {
    if (!std::isfinite(pitch)) return {};
    // The numeric format first writes a 32-bit float with 7 significant digits, then rounds
    // those digits half up to two decimals: 1.005f (1.00499999…) shows "1.01", not "1".
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6e", std::fabs(static_cast<double>(pitch)));
    const long long digits = (buf[0] - '0') * 1000000LL + std::atoll(buf + 2); // d.dddddd
    const int shift = std::atoi(buf + 9) - 4; // digits × 10^shift = hundredths
    long long hundredths = 0;
    if (shift >= 0) {
        hundredths = digits;
        for (int i = 0; i < shift && hundredths < 1000000000000000LL; ++i)
            hundredths *= 10;
    } else if (shift > -18) {
        long long d = 1;
        for (int i = 0; i < -shift; ++i)
            d *= 10;
        hundredths = (digits + d / 2) / d;
    }
    std::string s = hundredths >= 100 ? std::to_string(hundredths / 100) : ""; // "#": no leading zero
    if (const int cents = static_cast<int>(hundredths % 100); cents != 0) {
        s += '.';
        s += static_cast<char>('0' + cents / 10);
        if (cents % 10) s += static_cast<char>('0' + cents % 10);
    }
    return pitch < 0 && !s.empty() ? "-" + s : s;
}

} // namespace navaz
