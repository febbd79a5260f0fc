#include "accompaniment/PitchStep.h"

#include <cmath>
#include <cstdio>

namespace navaz {

std::string PitchStep::Label(float pitch) {
    // Round half away from zero on the float's exact value, as the numeric format does.
    const double hundredths = std::round(static_cast<double>(pitch) * 100.0);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", std::fabs(hundredths) / 100.0);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s.rfind("0", 0) == 0) s.erase(0, 1); // "0.5" → ".5", "0" → ""
    return hundredths < 0 && !s.empty() ? "-" + s : s;
}

} // namespace navaz
