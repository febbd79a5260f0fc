/*
 * Converts between bytes and Base64 text using one alphabet for both directions. Decoding drops
 * line breaks, settles the padding, then gathers four 6-bit values at a time into three bytes,
 * giving nothing on malformed input. Encoding does the reverse and always pads to a multiple of
 * four.
 */
#include "Base64.h"

#include <array>
#include <cstdint>

namespace service {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps each byte value to its 6-bit value, with -1 for characters outside the alphabet.
constexpr std::array<int8_t, 256> MakeTable() {
    std::array<int8_t, 256> table{};
    for (auto& v : table)
        v = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = int8_t(i);
    // A '+' in form data turns into a space when URL-decoded, so a space counts as '+', value 62.
    table[' '] = 62;
    return table;
}

constexpr auto table = MakeTable();

} // namespace

std::optional<std::string> Base64::Decode(std::string_view input) {
    // Line breaks, which some encoders insert every 76 characters, carry nothing.
    std::string compact;
    compact.reserve(input.size());
    for (char c : input) {
        if (c != '\r' && c != '\n') compact += c;
    }
    std::string_view text = compact;
    size_t end = text.size();
    int padding = 0;
    // At most two signs are taken off; a third stays in the text and fails the table lookup.
    while (end > 0 && text[end - 1] == '=' && padding < 2) {
        --end;
        ++padding;
    }
    // Padding may be left out, but when present it must complete a group of four: "QQ" and "QQ=="
    // pass, "QQ=" does not.
    if (padding > 0 && (end + padding) % 4 != 0) return std::nullopt;
    // A single leftover character carries 6 bits, too few for a byte.
    if (end % 4 == 1) return std::nullopt;
    std::string bytes;
    bytes.reserve(end / 4 * 3 + 2);
    uint32_t bits = 0;
    int count = 0;
    for (size_t i = 0; i < end; ++i) {
        int8_t v = table[static_cast<unsigned char>(text[i])];
        if (v < 0) return std::nullopt;
        bits = (bits << 6) | uint32_t(v);
        if (++count == 4) {
            bytes.push_back(char(bits >> 16));
            bytes.push_back(char(bits >> 8));
            bytes.push_back(char(bits));
            bits = 0;
            count = 0;
        }
    }
    // Two leftover characters hold 12 bits, of which the low 4 are dropped: "QQ" gives 16 and 16,
    // so 1040 >> 4 = 65, 'A'. Three hold 18 bits and drop 2.
    if (count == 2) {
        bytes.push_back(char(bits >> 4));
    } else if (count == 3) {
        bytes.push_back(char(bits >> 10));
        bytes.push_back(char(bits >> 2));
    }
    return bytes;
}

std::string Base64::Encode(std::string_view bytes) {
    std::string text;
    // Rounds up to whole groups: 4 bytes need 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The uint8_t casts keep bytes above 127 from sign-extending over their neighbours.
        uint32_t v =
            uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        text += alphabet[v >> 18];
        text += alphabet[(v >> 12) & 63];
        text += alphabet[(v >> 6) & 63];
        text += alphabet[v & 63];
    }
    // One byte left gives two characters and two signs, two bytes give three and one; the missing
    // low bits are zero.
    if (i + 1 == bytes.size()) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        text += alphabet[v >> 18];
        text += alphabet[(v >> 12) & 63];
        text += "==";
    } else if (i + 2 == bytes.size()) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8;
        text += alphabet[v >> 18];
        text += alphabet[(v >> 12) & 63];
        text += alphabet[(v >> 6) & 63];
        text += '=';
    }
    return text;
}

} // namespace service
