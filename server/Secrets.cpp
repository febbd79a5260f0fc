/*
 * Wraps OpenSSL's random generator and SHA-256 for making and comparing secrets. The functions
 * share no state, and the random ones return nothing when the generator fails, so a caller must
 * check before using the result.
 */
#include "Secrets.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace service {

namespace {

// Writes the high four bits first: the byte 0xaf becomes "af", and leading zeros stay, so the text
// is always twice the size.
std::string Hex(const unsigned char* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        text[2 * i] = digits[data[i] >> 4];
        text[2 * i + 1] = digits[data[i] & 15];
    }
    return text;
}

} // namespace

std::optional<std::string> Secrets::RandomHex(size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    if (RAND_bytes(buffer.data(), int(bytes)) != 1) return std::nullopt;
    std::string text = Hex(buffer.data(), bytes);
    // Wipes the raw bytes with a call the compiler will not drop, as it may a plain memset before
    // the buffer is freed.
    OPENSSL_cleanse(buffer.data(), bytes);
    return text;
}

std::optional<uint64_t> Secrets::RandomNumber() {
    unsigned char buffer[8];
    if (RAND_bytes(buffer, sizeof buffer) != 1) return std::nullopt;
    uint64_t value;
    std::memcpy(&value, buffer, sizeof value);
    return value;
}

std::string Secrets::Sha256Hex(std::string_view text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return Hex(digest, sizeof digest);
}

bool Secrets::SameSecret(std::string_view a, std::string_view b) {
    unsigned char da[SHA256_DIGEST_LENGTH], db[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(a.data()), a.size(), da);
    SHA256(reinterpret_cast<const unsigned char*>(b.data()), b.size(), db);
    // Digests have one fixed length, so texts of different lengths can be compared, and
    // CRYPTO_memcmp does not stop at the first difference.
    return CRYPTO_memcmp(da, db, sizeof da) == 0;
}

} // namespace service
