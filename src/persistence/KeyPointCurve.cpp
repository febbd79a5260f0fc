#include "persistence/KeyPointCurve.h"

#include <cmath>

namespace navaz {

std::string KeyPointCurve::Validate() const {
    if (keys.empty()) return "a curve needs at least one key";
    for (size_t i = 0; i < keys.size(); ++i) {
        const KeyPoint& k = keys[i];
        if (!std::isfinite(k.time) || !std::isfinite(k.value))
            return "key " + std::to_string(i) + " is not a finite number";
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
    while (keys[hi].time < t)
        ++hi;
    const KeyPoint& a = keys[hi - 1];
    const KeyPoint& b = keys[hi];
    const float span = b.time - a.time;
    const float slope = (b.value - a.value) / span;
    const float m0 = std::isnan(a.outTangent) ? slope : a.outTangent;
    const float m1 = std::isnan(b.inTangent) ? slope : b.inTangent;
    const float s = (t - a.time) / span;
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    return h00 * a.value + h10 * span * m0 + h01 * b.value + h11 * span * m1;
}

} // namespace navaz
