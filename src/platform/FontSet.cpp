/*
 * Turns one line of UTF-8 text into a size or a white ARGB surface, using a chain of font files
 * asked in the order they were added. The chain is kept as paths, and the fonts opened from it are
 * cached by pixel size until the chain changes or the set is destroyed. Measuring and rendering
 * cut the text into the same runs, each drawn by one font, so their widths come from the same
 * split.
 */
#include "platform/FontSet.h"

#include <algorithm>

#include "platform/Log.h"
#include "platform/Utf8.h"

namespace platform {

FontSet::FontSet(Log& log) : log(log) {
    // SDL_ttf counts its users: each set starts and ends it once, so the first set to go does
    // not close the fonts of the others (two renderers live at once in a process).
    if (TTF_Init() != 0)
        log.Error(std::string("TTF_Init: ") + TTF_GetError());
    else
        ownsTtf = true;
}

FontSet::~FontSet() {
    for (auto& [size, fonts] : bySize)
        for (TTF_Font* f : fonts)
            TTF_CloseFont(f);
    // Comes after the fonts are closed, because they need the library still running. A failed
    // TTF_Init is not matched by a quit.
    if (ownsTtf) TTF_Quit();
}

std::filesystem::path FontSet::DefaultPersianFont(bool bold) {
    return bold ? "/usr/share/fonts/truetype/noto/NotoSansArabic-Bold.ttf"
                : "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";
}

std::filesystem::path FontSet::DefaultLatinFont(bool bold) {
    return bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

bool FontSet::AddFont(const std::filesystem::path& file) {
    // The probe shows that the file opens as a font before its path joins the chain; a failure
    // leaves the chain and the cache as they were.
    TTF_Font* probe = TTF_OpenFont(file.c_str(), 16);
    if (!probe) {
        log.Error("cannot open font " + file.string() + ": " + TTF_GetError());
        return false;
    }
    TTF_CloseFont(probe);
    files.push_back(file);
    // Sizes opened before this font lack it; reopen them lazily.
    for (auto& [size, fonts] : bySize)
        for (TTF_Font* f : fonts)
            TTF_CloseFont(f);
    bySize.clear();
    return true;
}

std::filesystem::path FontSet::DefaultIconFont() {
    return "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf";
}

bool FontSet::AddDefaultFonts(bool bold) {
    // Both calls run before the results are combined, so a missing Persian font does not keep the
    // Latin one out. A code point that both have comes from the Persian one.
    bool persian = AddFont(DefaultPersianFont(bold));
    bool latin = AddFont(DefaultLatinFont(bold));
    // Icons are a nicety: without them an icon shows as a box, text still reads.
    std::error_code ec;
    if (std::filesystem::exists(DefaultIconFont(), ec))
        AddFont(DefaultIconFont());
    else
        log.Warning("icon font missing: " + DefaultIconFont().string());
    return persian && latin;
}

// The reference points into the cache. Adding other sizes leaves it valid, since a std::map does
// not move its entries, but AddFont closes these fonts and empties the map.
const std::vector<TTF_Font*>& FontSet::FontsAt(int pixelSize) {
    pixelSize = std::clamp(pixelSize, 1, 512);
    auto it = bySize.find(pixelSize);
    if (it != bySize.end()) return it->second;
    std::vector<TTF_Font*> fonts;
    for (const auto& file : files) {
        if (TTF_Font* f = TTF_OpenFont(file.c_str(), pixelSize)) {
            TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
            fonts.push_back(f);
        }
    }
    return bySize.emplace(pixelSize, std::move(fonts)).first->second;
}

// Walks the code points and starts a new run when the chosen font changes. If the first font has
// only digits and the second only letters, "12 ab" gives the runs "12 " and "ab".
std::vector<FontSet::Run> FontSet::SplitRuns(std::string_view text, const std::vector<TTF_Font*>& fonts) {
    std::vector<Run> runs;
    if (fonts.empty()) return runs;
    for (char32_t c : DecodeUtf8(text)) {
        if (c == U'\n' || c == U'\r') continue;
        TTF_Font* chosen = nullptr;
        // Spaces and other blanks stay in the current run so a run is not split at each word.
        bool neutral = c == U' ' || c == U'\u00A0';
        // A leading blank has no run to join and goes through the font search like other
        // characters.
        if (neutral && !runs.empty()) chosen = runs.back().font;
        for (size_t i = 0; !chosen && i < fonts.size(); ++i)
            if (TTF_GlyphIsProvided32(fonts[i], c)) chosen = fonts[i];
        if (!chosen) chosen = fonts.front(); // draws the font's missing-glyph box
        if (runs.empty() || runs.back().font != chosen) runs.push_back({chosen, {}});
        AppendUtf8(runs.back().text, c);
    }
    return runs;
}

bool FontSet::HasGlyph(char32_t c) {
    for (TTF_Font* f : FontsAt(16))
        if (TTF_GlyphIsProvided32(f, c)) return true;
    return false;
}

int FontSet::MaxAscent(const std::vector<TTF_Font*>& fonts) const {
    int a = 0;
    for (TTF_Font* f : fonts)
        a = std::max(a, TTF_FontAscent(f));
    return a;
}

int FontSet::LineHeight(int pixelSize) {
    const auto& fonts = FontsAt(pixelSize);
    int ascent = MaxAscent(fonts), descent = 0;
    // SDL_ttf gives descents as negative numbers, hence the sign. Ascents 12 and 10 with descents
    // -3 and -5 give 12 + 5 = 17, taller than either font alone.
    for (TTF_Font* f : fonts)
        descent = std::max(descent, -TTF_FontDescent(f));
    return ascent + descent;
}

TextExtent FontSet::Measure(std::string_view displayText, int pixelSize) {
    const auto& fonts = FontsAt(pixelSize);
    TextExtent extent{0, LineHeight(pixelSize)};
    for (const Run& run : SplitRuns(displayText, fonts)) {
        int w = 0, h = 0;
        if (TTF_SizeUTF8(run.font, run.text.c_str(), &w, &h) == 0) extent.width += w;
    }
    return extent;
}

SDL_Surface* FontSet::Render(std::string_view displayText, int pixelSize) {
    const auto& fonts = FontsAt(pixelSize);
    std::vector<Run> runs = SplitRuns(displayText, fonts);
    if (runs.empty()) return nullptr;
    const int ascent = MaxAscent(fonts);
    const int height = LineHeight(pixelSize);
    std::vector<SDL_Surface*> pieces;
    int width = 0;
    for (const Run& run : runs) {
        SDL_Surface* s = TTF_RenderUTF8_Blended(run.font, run.text.c_str(), SDL_Color{255, 255, 255, 255});
        // A failed run is kept as null so that pieces[i] still belongs to runs[i]; it adds no
        // width.
        pieces.push_back(s);
        if (s) width += s->w;
    }
    SDL_Surface* out =
        width > 0 ? SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888) : nullptr;
    if (out) {
        SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, 255, 255, 255, 0));
        int x = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            SDL_Surface* s = pieces[i];
            if (!s) continue;
            SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
            // Fonts differ in ascent; put every run on the shared baseline.
            SDL_Rect dst{x, ascent - TTF_FontAscent(runs[i].font), s->w, s->h};
            SDL_BlitSurface(s, nullptr, out, &dst);
            x += s->w;
        }
    } else if (width > 0) {
        log.Error(std::string("text surface: ") + SDL_GetError());
    }
    for (SDL_Surface* s : pieces)
        SDL_FreeSurface(s);
    return out;
}

} // namespace platform
