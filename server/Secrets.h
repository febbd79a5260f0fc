#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace service {

// Random tokens, hashes and comparisons for the API key and login tokens (OpenSSL).
class Secrets {
  public:
    // `bytes` bytes from the CSPRNG as lower-case hexadecimal; nothing when the generator fails.
    static std::optional<std::string> RandomHex(size_t bytes);
    static std::optional<uint64_t> RandomNumber();
    static std::string Sha256Hex(std::string_view text);
    // Compares in time that depends on neither text (both are hashed first).
    static bool SameSecret(std::string_view a, std::string_view b);
};

} // namespace service
