#pragma once
// A quiet row of keyboard keys along the bottom of a page: the instrument as a motif.
// Decoration only; lets the pointer through. Main thread only.

#include "engine/ui/Graphic.h"
#include "screens/Palette.h"

namespace navaz {

class KeyStrip : public engine::ui::Graphic {
  public:
    KeyStrip() { raycastTarget = false; }

    int whiteKeys = 28;
    engine::Color whiteColor = palette::WhiteKey.WithAlpha(0.13f);
    engine::Color blackColor = palette::KeyStripBlack;
    // Keys lit in saffron, counted from the left (a chord, for life).
    int litKeys[3] = {14, 16, 18};

    void Paint(engine::ui::PaintContext& context) override;
};

} // namespace navaz
