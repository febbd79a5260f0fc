/*
 * Checks a table of time and value keys and interpolates between them. Validate reports the first
 * problem it meets as text; Evaluate does not call it and relies on the keys already being in
 * rising time order.
 */
#include "persistence/KeyPointCurve.h"

#include <cmath>

namespace navaz {

std::string KeyPointCurve::Validate() const {
    if (keys.empty()) return "a curve needs at least one key";
    for (size_t i = 0; i < keys.size(); ++i) {
        const KeyPoint& k = keys[i];
        if (!std::isfinite(k.time) || !std::isfinite(k.value))
            return "key " + std::to_string(i) + " is not a finite number";
        // Only infinity is refused; NaN has to pass because it marks a tangent nobody authored.
        if (std::isinf(k.inTangent) || std::isinf(k.outTangent))
            return "key " + std::to_string(i) + " has an infinite tangent";
        if (i > 0 && !(k.time > keys[i - 1].time))
            return "key " + std::to_string(i) + " does not come after the key before it";
    }
    return {};
}

float KeyPointCurve::Evaluate(float t) const {
    if (keys.empty()) return 0.f;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    size_t hi = 1;
    // No bounds check is needed: a numeric t that gets here lies before the last key.
    while (keys[hi].time < t)
        ++hi;
    const KeyPoint& a = keys[hi - 1];
    const KeyPoint& b = keys[hi];
    // In double, and a plain segment as the straight line it is: the Hermite sum in float
    // lands a hair below whole values (409.99997 for 410), and the level table truncates.
    const double span = double(b.time) - a.time;
    const double s = (double(t) - a.time) / span;
    if (std::isnan(a.outTangent) && std::isnan(b.inTangent))
        return float(a.value + (double(b.value) - a.value) * (double(t) - a.time) / span);
    // Slopes are per unit of time, hence the factor span below. Keys (0, 0) and (2, 10) with
    // outTangent 0 and no inTangent give m1 = 5, so t = 1 yields 3.75.
    const double slope = (double(b.value) - a.value) / span;
    const double m0 = std::isnan(a.outTangent) ? slope : a.outTangent;
    const double m1 = std::isnan(b.inTangent) ? slope : b.inTangent;
    const double s2 = s * s, s3 = s2 * s;
    const double h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s;
    const double h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    return float(h00 * a.value + h10 * span * m0 + h01 * b.value + h11 * span * m1);
}

} // namespace navaz
