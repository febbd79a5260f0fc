#pragma once
// The seam between the engine and a drawing back end. The engine fills a DrawList and
// hands it over once per frame; the back end (SDL on the desktop) paints and presents.
// Main thread only.

#include <functional>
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

    // A paint takes milliseconds; a key pressed meanwhile must not wait for it. The loop gives
    // a function that serves waiting input (it may run a frame of the world, which does not
    // touch what is being painted), and a back end calls PausePaint between pieces of its
    // work, every PausePeriod or so. Null: no pauses.
    void SetPaintPause(std::function<void()> serveInput) { paintPause = std::move(serveInput); }
    void PausePaint() {
        if (paintPause) paintPause();
    }
    static constexpr double PausePeriodSeconds = 0.0005;

    // Whether the last Render's drawing is still going on (on the GPU, or a software driver's
    // threads), so that Present would wait for it: the loop serves input meanwhile. A back end
    // that draws before Render returns says no.
    virtual bool Drawing() { return false; }

  private:
    std::function<void()> paintPause;
};

} // namespace engine::render
