#include "platform/TextShaper.h"

#include <fribidi.h>

#include <vector>

#include "platform/Utf8.h"

namespace platform {
namespace {

// Characters that only steer joining or direction; once shaped and ordered they must
// not reach the font (most fonts draw them as boxes). U+FEFF is what FriBidi leaves
// in the place of the lam of a lam-alef ligature.
bool IsInvisibleControl(char32_t c) {
    return c == 0xFEFF || c == 0x200C || c == 0x200D || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

struct Shaped {
    std::u32string visual;                  // reordered, controls still in
    std::vector<FriBidiStrIndex> logicalAt; // per visual position: the raw index there
    std::vector<FriBidiLevel> levels;       // per raw index
    bool baseRightToLeft = true;
};

Shaped ShapeAndOrder(const std::u32string& line) {
    const size_t n = line.size();
    const FriBidiStrIndex len = static_cast<FriBidiStrIndex>(n);
    Shaped out;
    out.visual = line;
    out.logicalAt.resize(n);
    for (size_t i = 0; i < n; ++i)
        out.logicalAt[i] = static_cast<FriBidiStrIndex>(i);
    out.levels.assign(n, 0);
    if (n == 0) return out;
    std::vector<FriBidiChar> str(line.begin(), line.end());
    std::vector<FriBidiCharType> types(n);
    std::vector<FriBidiBracketType> brackets(n);
    std::vector<FriBidiArabicProp> joining(n);

    fribidi_get_bidi_types(str.data(), len, types.data());
    fribidi_get_bracket_types(str.data(), len, types.data(), brackets.data());
    // The first letter sets the direction; a line without letters (a timer 1:2':5, a signed
    // number, 5 / 10) reads left to right as written, instead of turning round.
    FriBidiParType base = FRIBIDI_PAR_WLTR;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &base, out.levels.data()))
        return out;
    out.baseRightToLeft = FRIBIDI_IS_RTL(base);
    fribidi_get_joining_types(str.data(), len, joining.data());
    fribidi_join_arabic(types.data(), len, out.levels.data(), joining.data());
    fribidi_shape(FRIBIDI_FLAG_SHAPE_MIRRORING | FRIBIDI_FLAG_SHAPE_ARAB_PRES | FRIBIDI_FLAG_SHAPE_ARAB_LIGA,
                  out.levels.data(), len, joining.data(), str.data());
    if (!fribidi_reorder_line(FRIBIDI_FLAG_REORDER_NSM, types.data(), len, 0, base, out.levels.data(),
                              str.data(), out.logicalAt.data()))
        return out;
    out.visual.assign(str.begin(), str.end());
    return out;
}

std::u32string ShapeParagraph(const std::u32string& line) {
    Shaped shaped = ShapeAndOrder(line);
    std::u32string out;
    out.reserve(line.size());
    for (char32_t c : shaped.visual)
        if (!IsInvisibleControl(c)) out += c;
    return out;
}

} // namespace

std::string FriBidiShaper::Shape(std::string_view raw) const {
    std::u32string text = DecodeUtf8(raw);
    std::u32string out;
    out.reserve(text.size());
    size_t start = 0;
    while (true) {
        size_t end = text.find(U'\n', start);
        out += ShapeParagraph(
            text.substr(start, end == std::u32string::npos ? std::u32string::npos : end - start));
        if (end == std::u32string::npos) break;
        out += U'\n';
        start = end + 1;
    }
    return EncodeUtf8(out);
}

engine::ui::ShapedLine FriBidiShaper::ShapeLine(std::string_view raw) const {
    std::u32string text = DecodeUtf8(raw);
    // A newline would start a paragraph of its own; one line it stays.
    for (char32_t& c : text)
        if (c == U'\n' || c == U'\r') c = U' ';
    const Shaped shaped = ShapeAndOrder(text);
    engine::ui::ShapedLine line;
    const size_t n = text.size();
    line.visualIndex.resize(n);
    line.hasGlyph.resize(n);
    line.rightToLeft.resize(n);
    line.baseRightToLeft = shaped.baseRightToLeft;
    std::u32string display;
    for (size_t v = 0; v < n; ++v) {
        const size_t i = static_cast<size_t>(shaped.logicalAt[v]);
        const bool drawn = !IsInvisibleControl(shaped.visual[v]);
        line.visualIndex[i] = static_cast<int>(display.size());
        line.hasGlyph[i] = drawn;
        line.rightToLeft[i] = FRIBIDI_LEVEL_IS_RTL(shaped.levels[i]);
        if (drawn) display += shaped.visual[v];
    }
    line.display = EncodeUtf8(display);
    return line;
}

TextDirection FriBidiShaper::BaseDirection(std::string_view raw) const {
    for (char32_t c : DecodeUtf8(raw)) {
        FriBidiCharType t = fribidi_get_bidi_type(c);
        if (FRIBIDI_IS_LETTER(t) || t == FRIBIDI_TYPE_AL)
            return FRIBIDI_IS_RTL(t) ? TextDirection::RightToLeft : TextDirection::LeftToRight;
    }
    return TextDirection::RightToLeft;
}

} // namespace platform
