#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace service {

// The standard alphabet of RFC 4648. Decoding accepts missing padding and line breaks, and reads a
// blank as '+', which is what a form field with an unescaped plus sign turns into.
class Base64 {
  public:
    static std::optional<std::string> Decode(std::string_view text);
    static std::string Encode(std::string_view bytes);
};

} // namespace service
