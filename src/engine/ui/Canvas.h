#pragma once
// Root of a UI tree. Canvases are painted over the 3D scene in sortingOrder (ties in tree
// order) and asked for pointer hits in the reverse order. Its RectTransform spans the
// screen unless set otherwise. Main thread only.

#include "engine/Component.h"

namespace engine::ui {

class Canvas : public Component {
  public:
    int sortingOrder = 0;
    // Painted before the cameras' 3D content instead of over it (backdrops). It is hit
    // last, after every other canvas.
    bool behindScene = false;
};

} // namespace engine::ui
