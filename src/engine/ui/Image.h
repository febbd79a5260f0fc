#pragma once
// A sprite or a flat rounded rectangle, optionally only partly filled (progress bars,
// timers). Main thread only.

#include <string>
#include <vector>

#include "engine/ui/Graphic.h"

namespace engine::ui {

class Image : public Graphic {
  public:
    enum class Type { Simple, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial360 };
    // Horizontal: Left/Right; Vertical: Bottom/Top; Radial360: the edge the sweep starts from.
    enum class FillOrigin { Left, Right, Bottom, Top };

    // Image file below the assets folder, or "cache:NAME" for a file in the cache folder
    // (downloaded pictures); empty paints a flat shape of `color`.
    std::string sprite;
    float cornerRadius = 0;
    // > 0 paints only an outline of this thickness (secondary buttons).
    float outline = 0;
    // A soft shadow under the shape: how far it spreads and how dark it is.
    float shadowSpread = 0;
    Color shadowColor{0, 0, 0, 0.35f};
    Vector2 shadowOffset{0, -4};

    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    FillOrigin fillOrigin = FillOrigin::Left;
    bool fillClockwise = true;
    float fillAmount = 1.0f; // 0..1

    void Paint(PaintContext& context) override;
    std::optional<engine::Rect> PaintBounds() const override;

    // The filled part of `rect` as a polygon (counter-clockwise), for painting and tests.
    // Empty when nothing is filled.
    std::vector<Vector2> FillPolygon(const engine::Rect& rect) const;
};

} // namespace engine::ui
