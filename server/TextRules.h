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
    // What a name that shows nothing becomes: the app's own words for a guest and an unnamed song.
    static constexpr const char* guestNickname = "میهمان";
    static constexpr const char* untitled = "بدون نام";

    // Control characters become blanks, bidi embeddings, overrides and isolates (U+202A–U+202E,
    // U+2066–U+2069) go, blanks at both ends go, and the text is cut to at most `maxCodePoints`
    // code points (never inside a character).
    static std::string CleanLine(std::string_view text, size_t maxCodePoints);

    // The form in which titles and nicknames are searched: Arabic and Persian forms of the same
    // letter folded to one (ي ى → ی, ك → ک, أ إ ٱ → ا, ة ۀ → ه), diacritics, tatweel and zero-width
    // joiners dropped, Persian and Arabic digits as ASCII digits, ASCII in lower case, runs of
    // blanks as one blank.
    static std::string SearchKey(std::string_view text);

    // Whether anything of the text shows: at least one character that is not a blank, a format
    // character (joiners, marks of direction), a combining mark alone or a filler.
    static bool HasVisible(std::string_view text);

    static size_t CodePoints(std::string_view text);
};

} // namespace service
