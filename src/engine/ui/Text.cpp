#include "engine/ui/Text.h"

#include "engine/ui/RectTransform.h"
#include "engine/ui/UiContext.h"

namespace engine::ui {

std::vector<TextLine> Text::Lines() const {
    RectTransform* rt = Rect();
    float width = wrap && rt ? rt->GetRect().width : 0;
    return BreakLines(text, fontSize, width, UiContext::Metrics(), bold);
}

float Text::PreferredWidth() const {
    float w = 0;
    for (const TextLine& l : BreakLines(text, fontSize, 0, UiContext::Metrics(), bold)) w = std::max(w, l.width);
    return w;
}

float Text::PreferredHeight(float width) const {
    RectTransform* rt = Rect();
    if (width <= 0 && rt) width = rt->GetRect().width;
    auto lines = BreakLines(text, fontSize, wrap ? width : 0, UiContext::Metrics(), bold);
    return static_cast<float>(lines.size()) * UiContext::Metrics().LineHeight(fontSize) * lineSpacing;
}

float Text::FitSize(float size, float width, float height) const {
    if (!bestFit) return size;
    render::TextMetrics& metrics = UiContext::Metrics();
    const float floor = std::min(minFontSize, size);
    for (float s = size; s > floor; s -= 1) {
        std::vector<TextLine> lines = BreakLines(text, s, wrap ? width : 0, metrics, bold);
        float widest = 0;
        for (const TextLine& l : lines) widest = std::max(widest, l.width);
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
    std::vector<TextLine> lines = BreakLines(text, size, wrap ? r.width : 0, metrics, bold);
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
            ctx.list.AddText(line.text, Vector2{x, y} + shadowOffset * scale,
                             size, shadowColor.WithAlpha(shadowColor.a * ctx.alpha), bold);
        ctx.list.AddText(line.text, {x, y}, size, c, bold);
    }
}

}  // namespace engine::ui
