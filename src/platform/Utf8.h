#pragma once
// UTF-8 <-> UTF-32 for the platform services that need code points.

#include <string>
#include <string_view>

namespace platform {

// Malformed sequences, surrogates and over-long forms each become U+FFFD.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);
void AppendUtf8(std::string& out, char32_t c);

} // namespace platform
