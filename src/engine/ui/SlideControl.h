#pragma once
// What a slider and a scroll bar share: a value set by pressing or dragging along a direction,
// a handle that travels inside its parent, and the event that tells of a change. The one place
// where a new value is clamped, snapped to its steps and announced. Main thread only.

#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine::ui {

class RectTransform;

enum class SlideDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class SlideControl : public Selectable, public IBeginDragHandler, public IDragHandler {
  public:
    SlideDirection direction = SlideDirection::LeftToRight;
    RectTransform* handleRect = nullptr;
    UiEvent<float> onValueChanged;

    float Value() const { return value; }
    void OnEnable() override { UpdateVisuals(); }

  protected:
    bool Horizontal() const;
    // Counting from the right or from the top.
    bool Reversed() const;
    // The rect the handle travels in: the handle's parent when it has one, else the control's
    // own; nullptr when neither has a rect.
    const RectTransform* TravelArea() const;
    // Takes v clamped to lo..hi and, with stepsPerUnit > 0, rounded to the nearest multiple of
    // 1 / stepsPerUnit; repaints, and raises onValueChanged (when notify) if the value changed.
    void Settle(float v, float lo, float hi, float stepsPerUnit, bool notify);
    virtual void UpdateVisuals() = 0;

    float value = 0;
};

} // namespace engine::ui
