#include "platform/TextShaper.h"

#include <fribidi.h>

#include <vector>

#include "platform/Utf8.h"

namespace platform {
namespace {

// Characters that only steer joining or direction; once shaped and ordered they must
// not reach the font (most fonts draw them as boxes). U+FEFF is what FriBidi leaves
// behind the second letter of a lam-alef ligature.
bool IsInvisibleControl(char32_t c) {
    return c == 0xFEFF || c == 0x200C || c == 0x200D || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::u32string ShapeLine(std::u32string line) {
    const FriBidiStrIndex len = static_cast<FriBidiStrIndex>(line.size());
    if (len == 0) return line;
    std::vector<FriBidiChar> str(line.begin(), line.end());
    std::vector<FriBidiCharType> types(len);
    std::vector<FriBidiBracketType> brackets(len);
    std::vector<FriBidiLevel> levels(len);
    std::vector<FriBidiArabicProp> joining(len);

    fribidi_get_bidi_types(str.data(), len, types.data());
    fribidi_get_bracket_types(str.data(), len, types.data(), brackets.data());
    FriBidiParType base = FRIBIDI_PAR_WRTL;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &base, levels.data()))
        return line;
    fribidi_get_joining_types(str.data(), len, joining.data());
    fribidi_join_arabic(types.data(), len, levels.data(), joining.data());
    fribidi_shape(FRIBIDI_FLAG_SHAPE_MIRRORING | FRIBIDI_FLAG_SHAPE_ARAB_PRES | FRIBIDI_FLAG_SHAPE_ARAB_LIGA,
                  levels.data(), len, joining.data(), str.data());
    if (!fribidi_reorder_line(FRIBIDI_FLAG_REORDER_NSM, types.data(), len, 0, base, levels.data(), str.data(),
                              nullptr))
        return line;

    std::u32string out;
    out.reserve(line.size());
    for (FriBidiChar c : str)
        if (!IsInvisibleControl(c)) out += static_cast<char32_t>(c);
    return out;
}

}  // namespace

std::string FriBidiShaper::Shape(std::string_view raw) const {
    std::u32string text = DecodeUtf8(raw);
    std::u32string out;
    out.reserve(text.size());
    size_t start = 0;
    while (true) {
        size_t end = text.find(U'\n', start);
        out += ShapeLine(text.substr(start, end == std::u32string::npos ? std::u32string::npos : end - start));
        if (end == std::u32string::npos) break;
        out += U'\n';
        start = end + 1;
    }
    return EncodeUtf8(out);
}

TextDirection FriBidiShaper::BaseDirection(std::string_view raw) const {
    for (char32_t c : DecodeUtf8(raw)) {
        FriBidiCharType t = fribidi_get_bidi_type(c);
        if (FRIBIDI_IS_LETTER(t) || t == FRIBIDI_TYPE_AL)
            return FRIBIDI_IS_RTL(t) ? TextDirection::RightToLeft : TextDirection::LeftToRight;
    }
    return TextDirection::RightToLeft;
}

}  // namespace platform
