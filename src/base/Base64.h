#pragma once
// Base64 of RFC 4648, standard alphabet, on OpenSSL's EVP block functions. Encoding writes the
// padded form without line breaks. Decoding accepts what encoding writes, ignores line breaks,
// and otherwise follows the caller's rules, since the two texts it reads differ in what they let
// through: the save store's values and the service's form field.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

enum class Base64Padding : uint8_t {
    Required, // the text is whole groups of four, the last filled with '='
    Optional, // the last group may also end without its '='
};

enum class Base64Blank : uint8_t {
    Skip, // blanks and tabs are white space between characters
    Plus, // a blank is a '+' that a URL-encoded form field did not escape; a tab is an error
};

struct Base64Rules {
    Base64Padding padding = Base64Padding::Required;
    Base64Blank blank = Base64Blank::Skip;
};

// The form written by Encode, with white space anywhere.
inline constexpr Base64Rules strictBase64{};
// What arrives in a form field from a client that may leave out padding and escaping.
inline constexpr Base64Rules formFieldBase64{Base64Padding::Optional, Base64Blank::Plus};

class Base64 {
  public:
    static std::string Encode(std::string_view bytes);
    // nullopt for a character outside the alphabet, '=' anywhere but at the end, or a length
    // that no encoding has.
    static std::optional<std::string> Decode(std::string_view text, Base64Rules rules = strictBase64);
};

} // namespace base
