/*
 * Converts between bytes and Base64 text in chunks that OpenSSL's int lengths can hold. Decode
 * first strips white space, then checks padding and alphabet itself, and only then hands OpenSSL
 * text in whole groups of four.
 */
#include "base/Base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace base {

namespace {

bool InAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// EVP's block functions take an int length; whole groups keep each call's output exact.
constexpr size_t chunkBytes = 3u << 20;
// 3145728 bytes become 4194304 characters, so only the last chunk can need padding.
constexpr size_t chunkChars = chunkBytes / 3 * 4;

} // namespace

std::string Base64::Encode(std::string_view bytes) {
    // Rounds up to whole groups: 1 byte gives 4 characters, 4 bytes give 8. EVP_EncodeBlock also
    // writes a closing zero, which lands on the string's own terminator.
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    size_t written = 0;
    for (size_t at = 0; at < bytes.size(); at += chunkBytes) {
        const size_t n = std::min(chunkBytes, bytes.size() - at);
        written += size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data() + written),
                                          reinterpret_cast<const unsigned char*>(bytes.data() + at), int(n)));
    }
    text.resize(written);
    return text;
}

std::optional<std::string> Base64::Decode(std::string_view input, Base64Rules rules) {
    std::string text;
    text.reserve(input.size() + 2);
    for (char c : input) {
        if (c == '\r' || c == '\n') continue;
        if (c == ' ' && rules.blank == Base64Blank::Plus)
            c = '+';
        else if ((c == ' ' || c == '\t') && rules.blank == Base64Blank::Skip)
            continue;
        text.push_back(c);
    }
    size_t padding = 0;
    // Counts two '=' at most; a third stays in the part checked against the alphabet and is
    // refused there.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    // Padding that is present must be complete even when optional: "QQ" may pass, "QQ=" may not.
    if (text.size() % 4 != 0 && (rules.padding == Base64Padding::Required || padding > 0))
        return std::nullopt;
    const size_t end = text.size() - padding;
    // A single leftover character holds 6 bits, too few for a byte.
    if (end % 4 == 1) return std::nullopt;
    if (!std::all_of(text.begin(), text.begin() + std::ptrdiff_t(end), InAlphabet)) return std::nullopt;
    // EVP reads '=' anywhere and whole groups only, so it is handed the checked, padded text.
    text.resize(end);
    const size_t filler = (4 - end % 4) % 4;
    text.append(filler, '=');

    std::string bytes(text.size() / 4 * 3, '\0');
    size_t decoded = 0;
    for (size_t at = 0; at < text.size(); at += chunkChars) {
        const size_t n = std::min(chunkChars, text.size() - at);
        const int got = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data() + decoded),
                                        reinterpret_cast<const unsigned char*>(text.data() + at), int(n));
        if (got < 0) return std::nullopt;
        decoded += size_t(got);
    }
    // OpenSSL counts each '=' as a zero byte: "QQ==" decodes to 3 bytes, and taking off the filler
    // of 2 leaves 1.
    bytes.resize(decoded - filler);
    return bytes;
}

} // namespace base
