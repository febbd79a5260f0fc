#include "base/Guid.h"

#include <openssl/rand.h>

#include <random>

namespace base {

std::string NewGuid() {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) {
        // The system's generator is unavailable: a non-cryptographic one still names a file.
        std::random_device rd;
        for (unsigned char& c : b)
            c = static_cast<unsigned char>(rd());
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    static const char* hex = "0123456789abcdef";
    std::string s;
    s.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
        s.push_back(hex[b[i] >> 4]);
        s.push_back(hex[b[i] & 0x0F]);
    }
    return s;
}

} // namespace base
