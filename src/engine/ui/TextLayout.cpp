/*
 * Cuts a string into paragraphs at '\n' and wraps those wider than maxWidth at spaces, measuring
 * every candidate line with the caller's metrics. The direction is decided once from the whole
 * string, so one right-to-left letter makes each wrapped paragraph fill from its right end.
 * Paragraphs that fit are copied untouched, while wrapped ones are rebuilt from their words.
 */
#include "engine/ui/TextLayout.h"

namespace engine::ui {
namespace {

// Decodes the UTF-8 sequence at i and moves i past it; i must be below s.size(). The bytes D8 B3
// give (0x18 << 6) | 0x33 = 0x633. A sequence cut off by the end leaves i beyond the size, so
// callers loop on i < size.
char32_t NextCodePoint(std::string_view s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len && i + k < s.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    return cp;
}

// The words are views into `line`, and runs of spaces yield no empty words.
std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        if (end > start) words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::string Join(const std::vector<std::string_view>& words, size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to; ++i) {
        if (i > from) s += ' ';
        s += words[i];
    }
    return s;
}

} // namespace

bool IsRightToLeftDisplay(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        char32_t c = NextCodePoint(s, i);
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
            return true;
    }
    return false;
}

std::vector<TextLine> BreakLines(std::string_view text, float size, float maxWidth,
                                 render::TextMetrics& metrics, bool bold) {
    std::vector<TextLine> lines;
    const bool rtl = IsRightToLeftDisplay(text);
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        std::string_view paragraph =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        float fullWidth = metrics.Width(paragraph, size, bold);
        if (maxWidth <= 0 || fullWidth <= maxWidth) {
            lines.push_back({std::string(paragraph), fullWidth});
        } else {
            std::vector<std::string_view> words = SplitWords(paragraph);
            // Greedy: grow a line word by word from the reading start (left for LTR, right for RTL).
            std::vector<TextLine> broken;
            // Words [lo, hi) are still to be placed. With A B C D and room for two words,
            // right-to-left text gives "C D", then "A B".
            size_t lo = 0, hi = words.size();
            while (lo < hi) {
                // Taking at least one word guarantees progress even when that word alone is too
                // wide.
                size_t take = 1;
                std::string best = rtl ? Join(words, hi - 1, hi) : Join(words, lo, lo + 1);
                float bestWidth = metrics.Width(best, size, bold);
                while (take < hi - lo) {
                    std::string candidate =
                        rtl ? Join(words, hi - take - 1, hi) : Join(words, lo, lo + take + 1);
                    float w = metrics.Width(candidate, size, bold);
                    if (w > maxWidth) break;
                    best = std::move(candidate);
                    bestWidth = w;
                    ++take;
                }
                broken.push_back({std::move(best), bestWidth});
                if (rtl)
                    hi -= take;
                else
                    lo += take;
            }
            // An overwide paragraph of spaces has no words but still keeps its row.
            if (broken.empty()) broken.push_back({});
            for (auto& l : broken)
                lines.push_back(std::move(l));
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

} // namespace engine::ui
