#pragma once
// MD5, for names and cache keys that other writers compute the same way; never for secrets.
// A pure function of the bytes, so the save store and the tools use it without the platform.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace base {

// Nothing only when the crypto library refuses (it does not for MD5 on a normal system).
std::optional<std::array<uint8_t, 16>> Md5(std::string_view bytes);

} // namespace base
