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

  private:
    // What the lattice was last drawn for; the drawing is kept and reused while it holds
    // (thousands of vertices of sines and cosines, every frame the same).
    struct Look {
        engine::Rect rect;
        float alpha = -1;
        engine::Color top, bottom, glow, lineColor, starFill;
        engine::Vector2 focus;
        float glowRadius = 0, cellSize = 0;
        bool operator==(const Look&) const = default;
    };
    void Draw(engine::render::DrawList& list, const engine::Rect& r, float a);

    Look drawn;
    engine::render::DrawList cache;
};

// A page's background under `page`: the backdrop filling it with its glow at `focus`, on a clear
// image that takes the touches nothing else on the page takes.
engine::Node& AddPageBackground(engine::Node& page, engine::Vector2 focus);

} // namespace navaz
