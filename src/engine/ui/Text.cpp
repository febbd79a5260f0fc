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

void Text::Paint(PaintContext& ctx) {
    RectTransform* rt = Rect();
    if (!rt || text.empty()) return;
    const Color c = PaintColor(ctx.alpha);
    if (c.a <= 0) return;
    const CanvasMapping m = rt->Mapping();
    const engine::Rect r = m.Apply(rt->GetRect());
    // Scaled rects (window open/close tweens) scale the text with them.
    const float scale = std::fabs(m.scale.y);
    const float size = fontSize * scale;
    if (size < 1) return;
    render::TextMetrics& metrics = UiContext::Metrics();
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
        ctx.list.AddText(line.text, {x, y}, size, c, bold);
    }
}

}  // namespace engine::ui
