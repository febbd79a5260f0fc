#pragma once
// A bar with a handle whose length is `size` (the visible share) and whose position is
// `value` (0..1). Dragging the handle or pressing the track sets the value. Scroll views
// drive it and listen to it. Main thread only.

#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiEvent.h"

namespace engine::ui {

class RectTransform;

class Scrollbar : public Selectable, public IBeginDragHandler, public IDragHandler {
  public:
    RectTransform* handleRect = nullptr;
    SlideDirection direction = SlideDirection::LeftToRight;
    // 0 means continuous.
    int numberOfSteps = 0;
    UiEvent<float> onValueChanged;

    float Value() const { return value; }
    void SetValue(float v, bool notify = true);
    float Size() const { return size; }
    void SetSize(float s);

    void OnPointerDown(PointerEventData& data) override;
    void OnBeginDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;
    void OnEnable() override { UpdateVisuals(); }

    // The value that puts the handle's centre under a canvas point.
    float ValueAt(Vector2 canvasPoint) const;

  private:
    void UpdateVisuals();
    float value = 0;
    float size = 0.2f;
    float grabOffset = 0; // handle centre minus finger, along the bar, when the drag began
};

} // namespace engine::ui
