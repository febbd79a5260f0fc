#include "engine/ui/Scrollbar.h"

#include <cmath>

#include "engine/Node.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {
namespace {

bool Horizontal(SlideDirection d) {
    return d == SlideDirection::LeftToRight || d == SlideDirection::RightToLeft;
}
bool Reversed(SlideDirection d) {
    return d == SlideDirection::RightToLeft || d == SlideDirection::TopToBottom;
}

} // namespace

void Scrollbar::SetValue(float v, bool notify) {
    v = Clamp01(v);
    if (numberOfSteps > 1) v = std::round(v * (numberOfSteps - 1)) / (numberOfSteps - 1);
    if (v == value) {
        UpdateVisuals();
        return;
    }
    value = v;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(value);
}

void Scrollbar::SetSize(float s) {
    size = Clamp01(s);
    UpdateVisuals();
}

float Scrollbar::ValueAt(Vector2 p) const {
    const RectTransform* area = nullptr;
    if (handleRect && handleRect->GetNode().Parent())
        area = RectTransform::Of(*handleRect->GetNode().Parent());
    if (!area) area = RectTransform::Of(GetNode());
    if (!area) return value;
    Rect r = area->CanvasRect();
    const bool h = Horizontal(direction);
    float length = h ? r.width : r.height;
    float travel = length * (1 - size);
    if (travel <= 0) return value;
    float along = (h ? p.x - r.x : p.y - r.y) - length * size / 2;
    float t = Clamp01(along / travel);
    return Reversed(direction) ? 1 - t : t;
}

void Scrollbar::OnPointerDown(PointerEventData& data) {
    Selectable::OnPointerDown(data);
    grabOffset = 0;
    if (!IsInteractable()) return;
    // A press on the handle keeps it where it is; a press on the track jumps there.
    if (handleRect && handleRect->ContainsCanvasPoint(data.position)) {
        Rect hr = handleRect->CanvasRect();
        grabOffset =
            Horizontal(direction) ? hr.Center().x - data.position.x : hr.Center().y - data.position.y;
        return;
    }
    SetValue(ValueAt(data.position));
}

void Scrollbar::OnBeginDrag(PointerEventData&) {}

void Scrollbar::OnDrag(PointerEventData& data) {
    if (!IsInteractable()) return;
    Vector2 p = data.position;
    if (Horizontal(direction))
        p.x += grabOffset;
    else
        p.y += grabOffset;
    SetValue(ValueAt(p));
}

void Scrollbar::UpdateVisuals() {
    if (!handleRect) return;
    const bool h = Horizontal(direction);
    float start = (1 - size) * (Reversed(direction) ? 1 - value : value);
    Vector2 lo{0, 0}, hi{1, 1};
    (h ? lo.x : lo.y) = start;
    (h ? hi.x : hi.y) = start + size;
    handleRect->anchorMin = lo;
    handleRect->anchorMax = hi;
}

} // namespace engine::ui
