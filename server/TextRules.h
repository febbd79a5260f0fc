#pragma once

#include <string>
#include <string_view>

namespace service {

// How the service cleans the texts players send and how it compares them in a search.
// Input is valid UTF-8 (the JSON reader refuses anything else).
class TextRules {
  public:
    static constexpr size_t maxNickname = 40; // code points
    static constexpr size_t maxTitle = 80;

    // Control characters become blanks, blanks at both ends go, and the text is cut to at most
    // `maxCodePoints` code points (never inside a character).
    static std::string CleanLine(std::string_view text, size_t maxCodePoints);

    // The form in which titles and nicknames are searched: Arabic and Persian forms of the same
    // letter folded to one (ي ى → ی, ك → ک, أ إ ٱ → ا, ة ۀ → ه), diacritics, tatweel and zero-width
    // joiners dropped, Persian and Arabic digits as ASCII digits, ASCII in lower case, runs of
    // blanks as one blank.
    static std::string SearchKey(std::string_view text);

    static size_t CodePoints(std::string_view text);
};

} // namespace service
