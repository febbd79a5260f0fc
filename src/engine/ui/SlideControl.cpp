/*
 * Holds the direction tests, the handle's travel area and the single path by which a slide
 * control's value changes.
 */
#include "engine/ui/SlideControl.h"

#include <cmath>

#include "engine/Node.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

bool SlideControl::Horizontal() const {
    return direction == SlideDirection::LeftToRight || direction == SlideDirection::RightToLeft;
}

bool SlideControl::Reversed() const {
    return direction == SlideDirection::RightToLeft || direction == SlideDirection::TopToBottom;
}

const RectTransform* SlideControl::TravelArea() const {
    const RectTransform* area = nullptr;
    if (handleRect && handleRect->GetNode().Parent())
        area = RectTransform::Of(*handleRect->GetNode().Parent());
    if (!area) area = RectTransform::Of(GetNode());
    return area;
}

void SlideControl::Settle(float v, float lo, float hi, float stepsPerUnit, bool notify) {
    v = Clamp(v, lo, hi);
    // With 4 steps per unit, 0.6 becomes round(2.4) / 4 = 0.5.
    if (stepsPerUnit > 0) v = std::round(v * stepsPerUnit) / stepsPerUnit;
    if (v == value) {
        // Repaints even for an equal value, since other inputs to the visuals may have changed.
        UpdateVisuals();
        return;
    }
    value = v;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(value);
}

} // namespace engine::ui
