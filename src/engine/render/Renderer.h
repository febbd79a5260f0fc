#pragma once
// The seam between the engine and a drawing back end. The engine fills a DrawList and
// hands it over once per frame; the back end (SDL on the desktop) paints and presents.
// Main thread only.

#include <string_view>

#include "engine/Math.h"
#include "engine/render/DrawList.h"

namespace engine::render {

// Sizes of display text in canvas pixels, for layout (wrapping, alignment, scroll extents).
class TextMetrics {
  public:
    virtual ~TextMetrics() = default;
    virtual float Width(std::string_view displayText, float size, bool bold = false) = 0;
    virtual float LineHeight(float size) = 0;
};

// Without a back end (pure engine tests) text is measured as if every code point were
// half a size wide; enough to lay out, never used for painting.
class ApproximateTextMetrics final : public TextMetrics {
  public:
    float Width(std::string_view displayText, float size, bool bold = false) override;
    float LineHeight(float size) override { return size * 1.4f; }
};

class Renderer {
  public:
    virtual ~Renderer() = default;
    // Logical canvas the draw list is in (1280x720).
    virtual Vector2 CanvasSize() const = 0;
    virtual TextMetrics& Metrics() = 0;
    // Paints the list over a cleared canvas; does not present.
    virtual void Render(const DrawList& list, Color clearColor) = 0;
    virtual void Present() = 0;
};

} // namespace engine::render
