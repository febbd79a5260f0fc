#pragma once
// The app's background: a vertical lapis gradient, a warm glow behind the focus of the
// page and a star-and-cross tile lattice drawn in code, fading out towards the glow so
// the centre stays calm. Lets the pointer through. Main thread only.

#include "engine/ui/Graphic.h"
#include "screens/Palette.h"

namespace navaz {

class Backdrop : public engine::ui::Graphic {
  public:
    Backdrop() { raycastTarget = false; }

    engine::Color top = palette::BackdropTop;
    engine::Color bottom = palette::BackdropBottom;
    // Light lapis rather than saffron: warm light over blue turns grey.
    engine::Color glow = palette::BackdropGlow;
    // Centre of the glow and of the calm area, 0..1 of the rect.
    engine::Vector2 focus{0.5f, 0.58f};
    float glowRadius = 420;
    float cellSize = 92;
    engine::Color lineColor = palette::Turquoise.WithAlpha(0.16f);
    engine::Color starFill = palette::PanelRaised.WithAlpha(0.30f);

    void Paint(engine::ui::PaintContext& context) override;
};

} // namespace navaz
