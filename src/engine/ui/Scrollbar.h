#pragma once
// A bar with a handle whose length is `size` (the visible share) and whose position is
// `value` (0..1). Dragging the handle or pressing the track sets the value. Scroll views
// drive it and listen to it. Main thread only.

#include "engine/ui/SlideControl.h"

namespace engine::ui {

class Scrollbar : public SlideControl {
  public:
    // 0 means continuous.
    int numberOfSteps = 0;

    void SetValue(float v, bool notify = true);
    float Size() const { return size; }
    void SetSize(float s);

    void OnPointerDown(PointerEventData& data) override;
    void OnBeginDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;

    // The value that puts the handle's centre under a canvas point.
    float ValueAt(Vector2 canvasPoint) const;

  private:
    void UpdateVisuals() override;
    float size = 0.2f;
    float grabOffset = 0; // handle centre minus finger, along the bar, when the drag began
};

} // namespace engine::ui
