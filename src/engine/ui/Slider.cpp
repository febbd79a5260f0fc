/*
 * Turns a press or drag into a value between two limits and shows it through a fill and a handle.
 * The pointer handlers take a fraction from NormalizedAt, SetNormalizedValue scales it to the
 * range, and SetValue passes it to Settle. Settle stores it and calls UpdateVisuals, which derives
 * the fraction again from the stored value.
 */
#include "engine/ui/Slider.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

float Slider::NormalizedValue() const {
    // An empty range would divide by zero, so it counts as 0.
    return maxValue == minValue ? 0 : InverseLerp(minValue, maxValue, value);
}

void Slider::SetNormalizedValue(float t, bool notify) {
    SetValue(LerpUnclamped(minValue, maxValue, Clamp01(t)), notify);
}

void Slider::SetValue(float v, bool notify) {
    // The limits may be given in reverse, so they are sorted for clamping. With minValue 10 and
    // maxValue 0, a fraction of 0.25 still gives 7.5.
    Settle(v, std::min(minValue, maxValue), std::max(minValue, maxValue), wholeNumbers ? 1 : 0, notify);
}

float Slider::NormalizedAt(Vector2 p) const {
    // Measured over the handle's travel.
    const RectTransform* area = TravelArea();
    if (!area) return 0;
    Rect r = area->CanvasRect();
    switch (direction) {
    case SlideDirection::LeftToRight:
        return r.width > 0 ? Clamp01((p.x - r.x) / r.width) : 0;
    case SlideDirection::RightToLeft:
        // On an area from 0 to 200, a point at 150 gives 50 / 200 = 0.25.
        return r.width > 0 ? Clamp01((r.XMax() - p.x) / r.width) : 0;
    case SlideDirection::BottomToTop:
        return r.height > 0 ? Clamp01((p.y - r.y) / r.height) : 0;
    case SlideDirection::TopToBottom:
        return r.height > 0 ? Clamp01((r.YMax() - p.y) / r.height) : 0;
    }
    return 0;
}

void Slider::OnPointerDown(PointerEventData& data) {
    Selectable::OnPointerDown(data);
    if (IsInteractable()) SetNormalizedValue(NormalizedAt(data.position));
}

void Slider::OnBeginDrag(PointerEventData& data) {
    if (IsInteractable()) SetNormalizedValue(NormalizedAt(data.position));
}

void Slider::OnDrag(PointerEventData& data) {
    if (IsInteractable()) SetNormalizedValue(NormalizedAt(data.position));
}

void Slider::UpdateVisuals() {
    const float t = NormalizedValue();
    const bool reversed = Reversed();
    const int axis = Horizontal() ? 0 : 1;
    auto set = [](Vector2& v, int a, float x) { (a == 0 ? v.x : v.y) = x; };
    if (fillRect) {
        Vector2 lo{0, 0}, hi{1, 1};
        if (reversed)
            set(lo, axis, 1 - t);
        else
            set(hi, axis, t);
        fillRect->anchorMin = lo;
        fillRect->anchorMax = hi;
    }
    if (handleRect) {
        Vector2 lo{0, 0}, hi{1, 1};
        float at = reversed ? 1 - t : t;
        set(lo, axis, at);
        set(hi, axis, at);
        // Both anchors meet on the sliding axis, so the handle's length there comes from its own
        // sizeDelta.
        handleRect->anchorMin = lo;
        handleRect->anchorMax = hi;
    }
}

} // namespace engine::ui
