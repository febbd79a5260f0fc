#include "persistence/OrgEffect.h"

#include <algorithm>
#include <cmath>

namespace navaz {

namespace {
float Clamp01(float v) {
    return std::clamp(v, 0.f, 1.f);
}
float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}
float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}
} // namespace

float OrgEffect::GetFactor(float time, float volume) const {
    return Clamp01(std::cos(echo_speed * time) * echo_power + volume);
}

float OrgEffect::PressLevel() const {
    return openSpeed == -1.f ? 1.f : startVolume;
}

float OrgEffect::ReleaseLevel(float level) const {
    return keyUpAudioValue == -1.f ? level : level * keyUpAudioValue;
}

float OrgEffect::HeldStep(float level, float dt) const {
    if (openSpeed == -1.f) return 1.f;
    const float t = targetVolume == -1.f ? 1.f : targetVolume;
    return Lerp(level, t, dt * openSpeed);
}

float OrgEffect::ReleasedStep(float level, float dt) const {
    if (closeSpeed == -1.f) return 0.f;
    if (lerpMode) {
        // A proportional decay in floats gets stuck on the smallest denormal and would keep
        // the stream alive forever; below -100 dB it is silence, so it ends there.
        const float next = Lerp(level, 0.f, dt * closeSpeed);
        return next < SilenceFloor ? 0.f : next;
    }
    return MoveTowards(level, 0.f, dt * closeSpeed);
}

} // namespace navaz
