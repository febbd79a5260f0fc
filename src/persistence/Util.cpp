#include "persistence/Util.h"

#include <algorithm>

#include "base/Digest.h"

namespace navaz {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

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

std::string Util::ToBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v =
            uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out.push_back(alphabet[v >> 18]);
        out.push_back(alphabet[v >> 12 & 63]);
        out.push_back(alphabet[v >> 6 & 63]);
        out.push_back(alphabet[v & 63]);
    }
    if (bytes.size() - i == 1) {
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        out.push_back(alphabet[v >> 18]);
        out.push_back(alphabet[v >> 12 & 63]);
        out += "==";
    } else if (bytes.size() - i == 2) {
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8;
        out.push_back(alphabet[v >> 18]);
        out.push_back(alphabet[v >> 12 & 63]);
        out.push_back(alphabet[v >> 6 & 63]);
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> Util::FromBase64(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        clean.push_back(c);
    }
    if (clean.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    if (!clean.empty() && clean.back() == '=') ++padding;
    if (clean.size() >= 2 && clean[clean.size() - 2] == '=') ++padding;
    std::string out;
    out.reserve(clean.size() / 4 * 3);
    for (size_t i = 0; i < clean.size(); i += 4) {
        const bool last = i + 4 == clean.size();
        int s[4];
        for (int k = 0; k < 4; ++k) {
            const bool pad = last && k >= 4 - int(padding);
            s[k] = pad ? 0 : Sextet(static_cast<unsigned char>(clean[i + size_t(k)]));
            if (s[k] < 0) return std::nullopt;
        }
        const uint32_t v = uint32_t(s[0]) << 18 | uint32_t(s[1]) << 12 | uint32_t(s[2]) << 6 | uint32_t(s[3]);
        out.push_back(char(v >> 16));
        if (!(last && padding == 2)) out.push_back(char(v >> 8 & 0xFF));
        if (!(last && padding >= 1)) out.push_back(char(v & 0xFF));
    }
    return out;
}

} // namespace navaz
