#pragma once
// Fonts for display text: Noto Sans Arabic for Persian and digits, a Latin font for the
// rest; each code point is drawn from the first font that has it. Main thread only
// (SDL_ttf is not thread-safe).

#include <SDL.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Log;

struct TextExtent {
    int width = 0;
    int height = 0;
};

class FontSet {
  public:
    explicit FontSet(Log& log);
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // Adds a font to the fallback chain, first added first asked. False (and a log
    // error) when the file cannot be opened as a font.
    bool AddFont(const std::filesystem::path& file);
    // Noto Sans Arabic and DejaVu Sans from the Debian font folders, bold or regular, then
    // the Font Awesome icons (U+F000..U+F2E0) when installed. False when a text font is missing.
    bool AddDefaultFonts(bool bold = false);
    bool Empty() const { return files.empty(); }

    // One line of display text at a pixel size, measured and rendered. The surface is
    // white with coverage in alpha (ARGB8888); the caller owns it. nullptr for empty text.
    TextExtent Measure(std::string_view displayText, int pixelSize);
    SDL_Surface* Render(std::string_view displayText, int pixelSize);
    // Height of one line at this size (the tallest of the fonts).
    int LineHeight(int pixelSize);
    // Whether some font of the chain has a glyph for the code point; text with one that
    // none has shows the first font's missing-glyph box.
    bool HasGlyph(char32_t c);

    static std::filesystem::path DefaultPersianFont(bool bold = false);
    static std::filesystem::path DefaultLatinFont(bool bold = false);
    static std::filesystem::path DefaultIconFont();

  private:
    struct Run {
        TTF_Font* font;
        std::string text;
    };
    const std::vector<TTF_Font*>& FontsAt(int pixelSize);
    std::vector<Run> SplitRuns(std::string_view text, const std::vector<TTF_Font*>& fonts);
    int MaxAscent(const std::vector<TTF_Font*>& fonts) const;

    Log& log;
    std::vector<std::filesystem::path> files;
    std::map<int, std::vector<TTF_Font*>> bySize;
    bool ownsTtf = false;
};

} // namespace platform
