#pragma once
// Small helpers shared by several subsystems: the MD5 text digest used for song file names and
// cache keys and the damped spring of the keys' tilt and the toasts' slide.
#include <string>
#include <string_view>

namespace navaz {

class Util {
  public:
    // The engine's fixed step, the dt of Spring unless a caller runs another step length.
    static constexpr float fixedStep = 0.02f;

    // MD5 of the text's ASCII form (every character above 127 becomes one "?") as 32 upper-case
    // hex digits. input is UTF-8; bytes that are not valid UTF-8 count as one character each.
    static std::string CalculateMD5Hash(std::string_view input);

    // One fixed step of the damped spring: buffer turns towards the remaining distance by
    // dt * damp (clamped to 0..1), and the result moves from by buffer * dt * spring.
    static float Spring(float from, float to, float& buffer, float damp, float spring, float dt = fixedStep);
};

} // namespace navaz
