#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/RectTransform.h"
#include "engine/ui/UiContext.h"

namespace engine::ui {
namespace {

bool IsLatinLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Display text is in visual order, so a right-to-left paragraph fills its lines from the right
// word by word; but the words of a Latin run inside it (a song title, a name) read left to
// right, and taking them from the right would start the run on the lower line. Such a run
// moves as one: its inner spaces are hidden from the line breaker.
std::vector<TextLine> WrapLines(std::string_view display, float size, float width,
                                render::TextMetrics& metrics, bool bold) {
    if (width <= 0 || !IsRightToLeftDisplay(display)) return BreakLines(display, size, width, metrics, bold);
    constexpr std::string_view Glue = "\xC2\xA0"; // no-break space: the breaker splits at ' ' only
    // Words between single spaces; a run is a stretch of words without right-to-left letters.
    std::vector<std::string_view> words;
    for (size_t i = 0; i <= display.size();) {
        const size_t end = std::min(display.find(' ', i), display.size());
        words.push_back(display.substr(i, end - i));
        i = end + 1;
    }
    auto inRun = [](std::string_view w) {
        return !w.empty() && !IsRightToLeftDisplay(w) && w.find('\n') == w.npos;
    };
    std::string glued;
    for (size_t k = 0; k < words.size();) {
        size_t end = k + 1;
        bool latin = false;
        if (inRun(words[k]))
            while (end <= words.size()) {
                latin = latin || std::any_of(words[end - 1].begin(), words[end - 1].end(), IsLatinLetter);
                if (end == words.size() || !inRun(words[end])) break;
                ++end;
            }
        for (size_t j = k; j < end; ++j) {
            if (j > 0) glued += j > k && latin ? Glue : " ";
            glued += words[j];
        }
        k = end;
    }
    std::vector<TextLine> lines = BreakLines(glued, size, width, metrics, bold);
    for (TextLine& l : lines) {
        if (l.text.find(Glue) == std::string::npos) continue;
        std::string spaced;
        for (size_t k = 0; k < l.text.size();) {
            const bool glue = l.text.compare(k, Glue.size(), Glue) == 0;
            spaced += glue ? ' ' : l.text[k];
            k += glue ? Glue.size() : 1;
        }
        l.text = std::move(spaced);
        l.width = metrics.Width(l.text, size, bold);
    }
    return lines;
}

} // namespace

std::vector<TextLine> Text::Lines() const {
    RectTransform* rt = Rect();
    float width = wrap && rt ? rt->GetRect().width : 0;
    return WrapLines(text, fontSize, width, UiContext::Metrics(), bold);
}

float Text::PreferredWidth() const {
    float w = 0;
    for (const TextLine& l : BreakLines(text, fontSize, 0, UiContext::Metrics(), bold))
        w = std::max(w, l.width);
    return w;
}

float Text::PreferredHeight(float width) const {
    RectTransform* rt = Rect();
    if (width <= 0 && rt) width = rt->GetRect().width;
    auto lines = WrapLines(text, fontSize, wrap ? width : 0, UiContext::Metrics(), bold);
    return static_cast<float>(lines.size()) * UiContext::Metrics().LineHeight(fontSize) * lineSpacing;
}

float Text::FitSize(float size, float width, float height) const {
    if (!bestFit) return size;
    render::TextMetrics& metrics = UiContext::Metrics();
    const float floor = std::min(minFontSize, size);
    for (float s = size; s > floor; s -= 1) {
        std::vector<TextLine> lines = WrapLines(text, s, wrap ? width : 0, metrics, bold);
        float widest = 0;
        for (const TextLine& l : lines)
            widest = std::max(widest, l.width);
        float tall = static_cast<float>(lines.size()) * metrics.LineHeight(s) * lineSpacing;
        if (widest <= width && tall <= height) return s;
    }
    return floor;
}

float Text::EffectiveFontSize() const {
    RectTransform* rt = Rect();
    if (!rt || !bestFit) return fontSize;
    engine::Rect r = rt->GetRect();
    return FitSize(fontSize, r.width, r.height);
}

std::optional<engine::Rect> Text::PaintBounds() const {
    RectTransform* rt = Rect();
    if (!rt) return std::nullopt;
    const engine::Rect r = rt->CanvasRect();
    // Lines may run past the rect: sideways without limit, up and down by a generous share.
    const float v = std::max(r.height, 3 * fontSize) + std::fabs(shadowOffset.y);
    constexpr float Far = 1e6f;
    return engine::Rect{r.x - Far, r.y - v, r.width + 2 * Far, r.height + 2 * v};
}

void Text::Paint(PaintContext& ctx) {
    RectTransform* rt = Rect();
    if (!rt || text.empty()) return;
    const Color c = PaintColor(ctx.alpha);
    if (c.a <= 0) return;
    const CanvasMapping m = rt->Mapping();
    const engine::Rect r = m.Apply(rt->GetRect());
    // Scaled rects (window open/close tweens) scale the text with them.
    const float scale = std::fabs(m.scale.y);
    render::TextMetrics& metrics = UiContext::Metrics();
    const float size = FitSize(fontSize * scale, r.width, r.height);
    if (size < 1) return;
    std::vector<TextLine> lines = WrapLines(text, size, wrap ? r.width : 0, metrics, bold);
    const float lineHeight = metrics.LineHeight(size) * lineSpacing;
    const float total = lineHeight * static_cast<float>(lines.size());
    const int a = static_cast<int>(alignment);
    const int column = a % 3, row = a / 3;
    float top = row == 0 ? r.YMax() : row == 1 ? r.y + (r.height + total) / 2 : r.y + total;
    for (size_t i = 0; i < lines.size(); ++i) {
        const TextLine& line = lines[i];
        float x = column == 0 ? r.x : column == 1 ? r.x + (r.width - line.width) / 2 : r.XMax() - line.width;
        float y = top - lineHeight * static_cast<float>(i + 1) + (lineHeight - metrics.LineHeight(size)) / 2;
        if (shadowColor.a > 0)
            ctx.list.AddText(line.text, Vector2{x, y} + shadowOffset * scale, size,
                             shadowColor.WithAlpha(shadowColor.a * ctx.alpha), bold);
        ctx.list.AddText(line.text, {x, y}, size, c, bold);
    }
}

} // namespace engine::ui
