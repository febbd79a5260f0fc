#pragma once
// A value between minValue and maxValue set by pressing or dragging along the control.
// fillRect stretches from the start to the value, handleRect sits at the value.
// Main thread only.

#include "engine/ui/SlideControl.h"

namespace engine::ui {

class Slider : public SlideControl {
  public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    RectTransform* fillRect = nullptr;

    // Clamped (and rounded with wholeNumbers); raises onValueChanged when it changes.
    void SetValue(float v, bool notify = true);
    float NormalizedValue() const;
    void SetNormalizedValue(float t, bool notify = true);

    void OnPointerDown(PointerEventData& data) override;
    void OnBeginDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;

    // The normalized value a canvas point stands for along the control.
    float NormalizedAt(Vector2 canvasPoint) const;

  private:
    void UpdateVisuals() override;
};

} // namespace engine::ui
