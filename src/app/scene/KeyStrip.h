#pragma once
// A quiet row of keyboard keys along the bottom of a page: the instrument as a motif.
// Decoration only; lets the pointer through. Main thread only.

#include "engine/ui/Graphic.h"

namespace navaz {

class KeyStrip : public engine::ui::Graphic {
  public:
    KeyStrip() { raycastTarget = false; }

    int whiteKeys = 28;
    engine::Color whiteColor{0.957f, 0.937f, 0.89f, 0.13f};
    engine::Color blackColor{0.04f, 0.08f, 0.12f, 0.9f};
    // Keys lit in saffron, counted from the left (a chord, for life).
    int litKeys[3] = {14, 16, 18};

    void Paint(engine::ui::PaintContext& context) override;
};

} // namespace navaz
