#pragma once
// Small helpers shared by several subsystems: the MD5 text digest used for song file names and
// cache keys, the damped spring of the keys' tilt and the toasts' slide, and Base64.
#include <optional>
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

    // RFC 4648 standard alphabet, padded with '=', no line breaks.
    static std::string ToBase64(std::string_view bytes);
    // Accepts what ToBase64 writes, with white space anywhere ignored; anything else is nothing.
    static std::optional<std::string> FromBase64(std::string_view text);
};

} // namespace navaz
