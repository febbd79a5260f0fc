#pragma once
// Lays the active children of a scroll view's content out in rows from the right, the way a
// Persian page fills, and sizes the content to them. Main thread only.
#include "engine/Component.h"
#include "engine/Math.h"

namespace navaz {

class ItemGrid : public engine::Component {
  public:
    int columns = 3;
    engine::Vector2 cell{170, 92};
    float spacing = 12;
    float padding = 8;

    // After every Update, so a list rebuilt by a tap this frame is laid out before it is painted.
    void LateUpdate() override;
    void Arrange();
};

} // namespace navaz
