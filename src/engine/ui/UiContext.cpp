/*
 * Holds the process-wide hooks for measuring and shaping text, each with a fallback that works
 * before anything is installed. The metrics are kept as a bare pointer, so the installer must keep
 * them alive; passing null restores the approximate ones.
 */
#include "engine/ui/UiContext.h"

namespace engine::ui {
namespace {

render::ApproximateTextMetrics approximate;
render::TextMetrics* installed = nullptr;
UiContext::ShapeFunction shaper;
UiContext::LineShapeFunction lineShaper;

} // namespace

render::TextMetrics& UiContext::Metrics() {
    return installed ? *installed : approximate;
}
void UiContext::SetMetrics(render::TextMetrics* metrics) {
    installed = metrics;
}
std::string UiContext::Shape(std::string_view raw) {
    return shaper ? shaper(raw) : std::string(raw);
}
void UiContext::SetShaper(ShapeFunction f) {
    shaper = std::move(f);
}

ShapedLine UiContext::ShapeLine(std::string_view raw) {
    if (lineShaper) return lineShaper(raw);
    ShapedLine line{std::string(raw), {}, {}, {}, false};
    int n = 0;
    for (unsigned char c : raw) {
        // UTF-8 continuation bytes are skipped, so the maps have one entry per code point: three
        // bytes holding one ASCII and one Arabic letter give indexes 0 and 1.
        if ((c & 0xC0) == 0x80) continue;
        line.visualIndex.push_back(n++);
        line.hasGlyph.push_back(true);
        line.rightToLeft.push_back(false);
    }
    return line;
}

void UiContext::SetLineShaper(LineShapeFunction f) {
    lineShaper = std::move(f);
}

} // namespace engine::ui
