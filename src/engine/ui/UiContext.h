#pragma once
// What the UI needs from outside the engine: text measuring (from the renderer) and the
// Persian text shaper (raw text to display text, for typed input). The app installs both;
// until then text is measured approximately and typed text is shown as typed.
// Main thread only.

#include <functional>
#include <string>
#include <string_view>

#include "engine/render/Renderer.h"
#include "engine/ui/ShapedLine.h"

namespace engine::ui {

class UiContext {
  public:
    using ShapeFunction = std::function<std::string(std::string_view raw)>;

    static render::TextMetrics& Metrics();
    static void SetMetrics(render::TextMetrics* metrics);
    // Raw to display text; identity when no shaper is installed.
    static std::string Shape(std::string_view raw);
    static void SetShaper(ShapeFunction shaper);
    // One line with its caret map, for text entry; as typed, left to right, when none is installed.
    using LineShapeFunction = std::function<ShapedLine(std::string_view raw)>;
    static ShapedLine ShapeLine(std::string_view raw);
    static void SetLineShaper(LineShapeFunction shaper);
};

} // namespace engine::ui
