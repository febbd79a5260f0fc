/*
 * Converts between a finger position on the bar, a value from 0 to 1 and the handle's anchors.
 * Presses and drags go through ValueAt to SetValue, and the base class's Settle stores the value
 * and calls UpdateVisuals.
 */
#include "engine/ui/Scrollbar.h"

#include "engine/Node.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

// Five steps give four intervals, so values snap to quarters; 0 or 1 step leaves the value
// continuous.
void Scrollbar::SetValue(float v, bool notify) {
    Settle(v, 0, 1, numberOfSteps > 1 ? float(numberOfSteps - 1) : 0, notify);
}

void Scrollbar::SetSize(float s) {
    size = Clamp01(s);
    UpdateVisuals();
}

float Scrollbar::ValueAt(Vector2 p) const {
    const RectTransform* area = TravelArea();
    if (!area) return value;
    Rect r = area->CanvasRect();
    const bool h = Horizontal();
    float length = h ? r.width : r.height;
    float travel = length * (1 - size);
    if (travel <= 0) return value;
    // On a bar 200 long with size 0.2, the handle's centre travels 160, starting at 20. A point at
    // 100 gives 80 / 160 = 0.5.
    float along = (h ? p.x - r.x : p.y - r.y) - length * size / 2;
    float t = Clamp01(along / travel);
    return Reversed() ? 1 - t : t;
}

void Scrollbar::OnPointerDown(PointerEventData& data) {
    Selectable::OnPointerDown(data);
    grabOffset = 0;
    if (!IsInteractable()) return;
    // A press on the handle keeps it where it is; a press on the track jumps there.
    if (handleRect && handleRect->ContainsCanvasPoint(data.position)) {
        Rect hr = handleRect->CanvasRect();
        // OnDrag adds this distance back, so the handle does not jump to centre itself under the
        // finger.
        grabOffset = Horizontal() ? hr.Center().x - data.position.x : hr.Center().y - data.position.y;
        return;
    }
    SetValue(ValueAt(data.position));
}

void Scrollbar::OnBeginDrag(PointerEventData&) {}

void Scrollbar::OnDrag(PointerEventData& data) {
    if (!IsInteractable()) return;
    Vector2 p = data.position;
    if (Horizontal())
        p.x += grabOffset;
    else
        p.y += grabOffset;
    SetValue(ValueAt(p));
}

void Scrollbar::UpdateVisuals() {
    if (!handleRect) return;
    const bool h = Horizontal();
    float start = (1 - size) * (Reversed() ? 1 - value : value);
    Vector2 lo{0, 0}, hi{1, 1};
    (h ? lo.x : lo.y) = start;
    (h ? hi.x : hi.y) = start + size;
    handleRect->anchorMin = lo;
    handleRect->anchorMax = hi;
}

} // namespace engine::ui
