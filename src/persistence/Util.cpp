#include "persistence/Util.h"

#include <algorithm>

#include "base/Digest.h"

namespace navaz {

namespace {

// The ASCII bytes of a UTF-8 text: one byte per character, "?" for every one above 127. A
// character beyond the basic plane is one "?" too, as an encoder's replacement treats a
// surrogate pair as one character.
std::string AsciiBytes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(char(c));
            ++i;
            continue;
        }
        const size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        bool valid = len != 0 && i + len <= s.size();
        for (size_t k = 1; valid && k < len; ++k)
            valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (!valid) {
            out.push_back('?');
            ++i;
            continue;
        }
        out.push_back('?');
        i += len;
    }
    return out;
}

} // namespace

std::string Util::CalculateMD5Hash(std::string_view input) {
    const auto digest = base::Md5(AsciiBytes(input));
    if (!digest) return {};
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(2 * digest->size());
    for (uint8_t byte : *digest) {
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 0xF]);
    }
    return out;
}

float Util::Spring(float from, float to, float& buffer, float damp, float spring, float dt) {
    const float t = std::clamp(dt * damp, 0.0f, 1.0f);
    buffer = buffer + (to - from - buffer) * t;
    return from + buffer * dt * spring;
}

} // namespace navaz
