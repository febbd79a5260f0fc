/*
 * Turns UTF-8 text into code points, filters or maps them one at a time, and writes the survivors
 * back as UTF-8. Each public method starts from Decode; the small predicates above them decide
 * what counts as blank, mark or invisible, and those sets differ on purpose of use. Nothing is
 * kept between calls, so the methods need no order or lock.
 */
#include "TextRules.h"

#include <utility>
#include <vector>

namespace service {

namespace {

std::vector<char32_t> Decode(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte alone gives the length; continuation bytes are not checked, which relies
        // on the input being valid UTF-8.
        int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // A character cut off at the end is dropped, so the loop below never reads past the text.
        if (i + length > text.size()) break;
        // The mask strips the length bits. For D9 8A, 0xD9 & 0x1F is 0x19; shifted by 6 and joined
        // with 0x0A it gives U+064A.
        char32_t cp = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += length;
    }
    return out;
}

// The inverse of Decode: U+06CC becomes 0xC0 | 0x1B and 0x80 | 0x0C, the bytes DB 8C.
void Append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

bool IsControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

bool IsBlank(char32_t cp) {
    return cp == ' ' || cp == 0xA0 || (cp >= 0x2000 && cp <= 0x200B) || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000 || cp == 0xFEFF;
}

// Embeddings, overrides and isolates: a text that holds one can reorder what is shown after it
// (a title that turns the author's name around). The marks LRM, RLM and ALM stay; they change no
// order beyond their own character.
bool IsBidiControl(char32_t cp) {
    return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// Characters that put nothing on the screen by themselves: blanks, format characters, joiners,
// variation selectors, combining marks, tags and the Hangul fillers.
bool IsInvisible(char32_t cp) {
    if (cp <= 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0xAD) return true;
    static const std::pair<char32_t, char32_t> ranges[] = {
        {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A},   {0x061C, 0x061C},
        {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4},   {0x06E7, 0x06E8},
        {0x06EA, 0x06ED}, {0x115F, 0x1160}, {0x1680, 0x1680}, {0x180B, 0x180F},   {0x1AB0, 0x1AFF},
        {0x1DC0, 0x1DFF}, {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x206F},   {0x20D0, 0x20FF},
        {0x2800, 0x2800}, {0x3000, 0x3000}, {0x3164, 0x3164}, {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},
        {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (auto [first, last] : ranges) {
        if (cp >= first && cp <= last) return true;
    }
    return false;
}

bool IsMark(char32_t cp) {
    return (cp >= 0x064B && cp <= 0x065F) || cp == 0x0670 || (cp >= 0x06D6 && cp <= 0x06ED) || cp == 0x0640 ||
           cp == 0x200C || cp == 0x200D || cp == 0xFEFF;
}

// Must treat stored text and search text alike: a changed mapping no longer matches keys that were
// built and saved with the old one.
char32_t Fold(char32_t cp) {
    switch (cp) {
    case 0x064A:
    case 0x0649:
    case 0x06D0:
        return 0x06CC; // ی
    case 0x0643:
        return 0x06A9; // ک
    case 0x0623:
    case 0x0625:
    case 0x0671:
        return 0x0627; // ا
    case 0x0629:
    case 0x06C0:
    case 0x06C1:
        return 0x0647; // ه
    default:
        break;
    }
    // Both digit blocks run in order from zero, so U+06F5 and U+0665 both become '5'.
    if (cp >= 0x0660 && cp <= 0x0669) return U'0' + (cp - 0x0660);
    if (cp >= 0x06F0 && cp <= 0x06F9) return U'0' + (cp - 0x06F0);
    if (cp >= 'A' && cp <= 'Z') return cp + 32;
    return cp;
}

} // namespace

std::string TextRules::CleanLine(std::string_view text, size_t maxCodePoints) {
    std::vector<char32_t> cps;
    for (char32_t cp : Decode(text)) {
        // Dropped before the length is measured, so these characters use up none of maxCodePoints.
        if (IsBidiControl(cp)) continue;
        // Mapped before trimming, so a tab or line break at either end goes too, while one inside
        // stays as a blank.
        cps.push_back(IsControl(cp) ? U' ' : cp);
    }
    size_t begin = 0, end = cps.size();
    while (begin < end && IsBlank(cps[begin]))
        ++begin;
    while (end > begin && IsBlank(cps[end - 1]))
        --end;
    if (end - begin > maxCodePoints) {
        end = begin + maxCodePoints;
        // The cut can land just behind a blank: "ab cd" cut to 3 is "ab ", which this trims to
        // "ab".
        while (end > begin && IsBlank(cps[end - 1]))
            --end;
    }
    std::string out;
    out.reserve(text.size());
    for (size_t i = begin; i < end; ++i)
        Append(out, cps[i]);
    return out;
}

std::string TextRules::SearchKey(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingBlank = false;
    for (char32_t cp : Decode(text)) {
        // Has to come before the blank test: U+FEFF is in both sets, and here it must vanish
        // rather than split a word in two.
        if (IsMark(cp)) continue;
        if (IsBlank(cp) || IsControl(cp)) {
            // A blank is only noted and is written when another character follows, so none is left
            // at either end: "  Ab  C " becomes "ab c". Text made of blanks and marks alone gives
            // an empty key.
            pendingBlank = !out.empty();
            continue;
        }
        if (pendingBlank) out += ' ';
        pendingBlank = false;
        Append(out, Fold(cp));
    }
    return out;
}

// Needed besides CleanLine, whose result can be non-empty and still show nothing, such as a lone
// direction mark U+200E.
bool TextRules::HasVisible(std::string_view text) {
    for (char32_t cp : Decode(text)) {
        if (!IsInvisible(cp)) return true;
    }
    return false;
}

size_t TextRules::CodePoints(std::string_view text) {
    return Decode(text).size();
}

} // namespace service
