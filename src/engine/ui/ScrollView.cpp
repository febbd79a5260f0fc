/*
 * Moves a content rectangle under a viewport in answer to drags, the wheel, scroll bars and its
 * own velocity. These paths work out a target in canvas pixels, correct it with CalculateOffset
 * where bounds apply, and hand it to SetContentPosition, which writes the anchored position,
 * refreshes the bars and raises the event. Step measures velocity while a finger drags and spends
 * it once the finger has lifted. The scroll bars are both input and output, so updatingScrollbars
 * keeps a refresh from coming back as a scroll request.
 */
#include "engine/ui/ScrollView.h"

#include <cmath>

#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Scrollbar.h"

namespace engine::ui {
namespace {

float Axis(Vector2 v, int axis) {
    return axis == 0 ? v.x : v.y;
}
float& AxisRef(Vector2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}

// Critically damped approach of `current` to `target` (the classic game SmoothDamp).
float SmoothDamp(float current, float target, float& speed, float smoothTime, float dt) {
    // Keeps the division below finite when the smoothing time is zero.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (speed + omega * change) * dt;
    speed = (speed - omega * temp) * e;
    float result = target + (change + temp) * e;
    // No overshoot past the target.
    if ((target - current > 0) == (result > target)) {
        // Landing exactly on the target also brings the speed to 0, so the spring does not swing
        // back.
        result = target;
        speed = dt > 0 ? (result - target) / dt : 0;
    }
    return result;
}

} // namespace

Rect ScrollView::ViewBounds() const {
    const RectTransform* v = viewport ? viewport : RectTransform::Of(GetNode());
    return v ? v->CanvasRect() : Rect{};
}

Rect ScrollView::ContentBounds() const {
    return content ? content->CanvasRect() : Rect{};
}

// Canvas pixels per unit of anchoredPosition, taken from the direct parent only. A missing parent
// rectangle or a scale near zero gives 1, so callers can divide by the result.
float ScrollView::ParentScale(int axis) const {
    if (!content || !content->GetNode().Parent()) return 1;
    const RectTransform* p = RectTransform::Of(*content->GetNode().Parent());
    float s = p ? Axis(p->Mapping().scale, axis) : 1;
    return std::fabs(s) > 1e-6f ? s : 1;
}

Vector2 ScrollView::ContentPosition() const {
    if (!content) return {};
    return {content->anchoredPosition.x * ParentScale(0), content->anchoredPosition.y * ParentScale(1)};
}

// Writes only the axes that may scroll. An unchanged position returns early, so listeners hear
// about real moves only.
void ScrollView::SetContentPosition(Vector2 p) {
    if (!content) return;
    Vector2 a = content->anchoredPosition;
    if (horizontal) a.x = p.x / ParentScale(0);
    if (vertical) a.y = p.y / ParentScale(1);
    if (a == content->anchoredPosition) return;
    content->anchoredPosition = a;
    UpdateScrollbars();
    onValueChanged.Invoke(NormalizedPosition());
}

Vector2 ScrollView::CalculateOffset(Vector2 delta) const {
    Vector2 offset;
    if (movementType == MovementType::Unrestricted || !content) return offset;
    Rect view = ViewBounds();
    Rect c = ContentBounds();
    Vector2 lo{c.x + delta.x, c.y + delta.y}, hi{c.XMax() + delta.x, c.YMax() + delta.y};
    // Content smaller than the view behaves as if it filled it, anchored by its pivot.
    for (int axis = 0; axis < 2; ++axis) {
        float viewSize = axis == 0 ? view.width : view.height;
        float size = Axis(hi, axis) - Axis(lo, axis);
        float spare = viewSize - size;
        // A view 100 long with content 60 long and pivot 1 leaves 40 spare, all added at the low
        // end. Content resting against the high end then gets offset 0 and stays there.
        if (spare > 0) {
            float pivot = Axis(content->pivot, axis);
            AxisRef(lo, axis) -= spare * pivot;
            AxisRef(hi, axis) += spare * (1 - pivot);
        }
    }
    // The span is now at least as long as the view, so at most one end of an axis can show a gap.
    if (horizontal) {
        if (lo.x > view.x)
            offset.x = view.x - lo.x;
        else if (hi.x < view.XMax())
            offset.x = view.XMax() - hi.x;
    }
    if (vertical) {
        if (hi.y < view.YMax())
            offset.y = view.YMax() - hi.y;
        else if (lo.y > view.y)
            offset.y = view.y - lo.y;
    }
    return offset;
}

// The result grows with the pull but stays below viewSize, and keeps the sign of the pull. In a
// view of 100, a pull of 100 shows 100 * (1 - 1 / 1.55), about 35.5.
float ScrollView::RubberDelta(float over, float viewSize) {
    if (viewSize <= 0) return 0;
    return (1 - 1 / (std::fabs(over) * 0.55f / viewSize + 1)) * viewSize * (over < 0 ? -1.0f : 1.0f);
}

// An axis on which the content fits reports 0. Content 300 wide starting 50 left of a view 100
// wide gives 50 / 200 = 0.25.
Vector2 ScrollView::NormalizedPosition() const {
    Rect view = ViewBounds(), c = ContentBounds();
    Vector2 n;
    if (c.width > view.width) n.x = Clamp01((view.x - c.x) / (c.width - view.width));
    if (c.height > view.height) n.y = Clamp01((view.y - c.y) / (c.height - view.height));
    return n;
}

// Shifts the present position by the distance between the wanted and the actual content edge. An
// axis that is switched off or whose content fits stays put, while velocity is dropped on both.
void ScrollView::SetNormalizedPosition(Vector2 n) {
    Rect view = ViewBounds(), c = ContentBounds();
    Vector2 p = ContentPosition();
    if (horizontal && c.width > view.width) p.x += (view.x - n.x * (c.width - view.width)) - c.x;
    if (vertical && c.height > view.height) p.y += (view.y - n.y * (c.height - view.height)) - c.y;
    velocity = {};
    SetContentPosition(p);
}

void ScrollView::OnBeginDrag(PointerEventData& data) {
    // The first finger owns the drag; a second one is ignored until it ends.
    if (dragging) return;
    dragging = true;
    dragFinger = data.fingerId;
    velocity = {};
    // From where the finger went down, so the content stays under it once the threshold is passed.
    pointerStart = data.pressPosition;
    contentStart = ContentPosition();
}

void ScrollView::OnDrag(PointerEventData& data) {
    if (!dragging || data.fingerId != dragFinger) return;
    Vector2 position = contentStart + (data.position - pointerStart);
    Vector2 offset = CalculateOffset(position - ContentPosition());
    // This puts the content exactly at its edge. In elastic mode the lines below then let it out
    // again by the damped distance, so a pull 100 too far in a view of 100 shows about 35.5.
    position += offset;
    if (movementType == MovementType::Elastic) {
        Rect view = ViewBounds();
        if (offset.x != 0) position.x -= RubberDelta(offset.x, view.width);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, view.height);
    }
    SetContentPosition(position);
}

void ScrollView::OnEndDrag(PointerEventData& data) {
    // Velocity is left alone here, so Step can carry the movement on.
    if (data.fingerId == dragFinger) {
        dragging = false;
        dragFinger = -1;
    }
}

void ScrollView::OnScroll(PointerEventData& data) {
    if (dragging) return;
    Vector2 d = data.scrollDelta * scrollSensitivity;
    // A plain wheel scrolls a list that only moves sideways, too.
    if (horizontal && !vertical && d.x == 0) d.x = -d.y;
    // Turning the wheel away from the player shows what is above: the content moves down.
    Vector2 position = ContentPosition() + Vector2{horizontal ? -d.x : 0, vertical ? -d.y : 0};
    // The correction is computed for the position after the wheel move, which makes the wheel stop
    // at the edge in elastic mode too.
    if (movementType != MovementType::Unrestricted) position += CalculateOffset(position - ContentPosition());
    velocity = {};
    SetContentPosition(position);
}

void ScrollView::OnEnable() {
    // The stored position may date from before the component was disabled and would give a false
    // speed.
    hasPrevious = false;
    // An id of 0 means not subscribed, so enabling twice does not add a second listener. The
    // listener captures this, and OnDisable removes it.
    if (horizontalScrollbar && !hListener)
        hListener = horizontalScrollbar->onValueChanged.AddListener([this](float v) {
            if (!updatingScrollbars) SetNormalizedPosition({v, NormalizedPosition().y});
        });
    if (verticalScrollbar && !vListener)
        vListener = verticalScrollbar->onValueChanged.AddListener([this](float v) {
            if (!updatingScrollbars) SetNormalizedPosition({NormalizedPosition().x, v});
        });
    UpdateScrollbars();
}

void ScrollView::OnDisable() {
    dragging = false;
    velocity = {};
    if (horizontalScrollbar && hListener) horizontalScrollbar->onValueChanged.RemoveListener(hListener);
    if (verticalScrollbar && vListener) verticalScrollbar->onValueChanged.RemoveListener(vListener);
    hListener = vListener = 0;
}

void ScrollView::LateUpdate() {
    Step(GetTime().unscaledDeltaTime);
}

void ScrollView::Step(float dt) {
    if (!content || dt <= 0) return;
    Vector2 offset = CalculateOffset({});
    if (!dragging && (offset != Vector2{} || velocity != Vector2{})) {
        Vector2 position = ContentPosition();
        for (int axis = 0; axis < 2; ++axis) {
            float& v = AxisRef(velocity, axis);
            // Beyond an edge the spring takes over from inertia on that axis, starting from the
            // current velocity.
            if (movementType == MovementType::Elastic && Axis(offset, axis) != 0) {
                float p = Axis(position, axis);
                AxisRef(position, axis) = SmoothDamp(p, p + Axis(offset, axis), v, elasticity, dt);
                if (std::fabs(v) < 1) v = 0;
            } else if (inertia) {
                // Raising the rate to dt makes the decay independent of frame rate: two steps of
                // half a second leave the same 0.135 as one full second.
                v *= std::pow(decelerationRate, dt);
                // Exponential decay does not reach zero by itself, so speeds under one pixel per
                // second count as rest.
                if (std::fabs(v) < 1) v = 0;
                AxisRef(position, axis) += v * dt;
            } else {
                v = 0;
            }
        }
        // Inertia may have carried the content past an edge. The excess is taken back and that
        // axis stops, or it would push against the edge in later frames.
        if (movementType == MovementType::Clamped) {
            Vector2 back = CalculateOffset(position - ContentPosition());
            position += back;
            if (back.x != 0) velocity.x = 0;
            if (back.y != 0) velocity.y = 0;
        }
        // SetContentPosition ignores a locked axis, so speed left on it would have no effect but
        // keep this branch running.
        if (!horizontal) velocity.x = 0;
        if (!vertical) velocity.y = 0;
        SetContentPosition(position);
    }
    if (dragging && inertia) {
        // The finger's speed, smoothed over a few frames so one jittery frame does not fling.
        Vector2 now = ContentPosition();
        if (hasPrevious) {
            Vector2 fresh = (now - previousPosition) / dt;
            velocity = Vector2::Lerp(velocity, fresh, dt * 10);
        }
    }
    // Recorded in idle frames as well, so the first frame of a drag has a recent position to
    // measure from.
    previousPosition = ContentPosition();
    hasPrevious = true;
}

void ScrollView::UpdateScrollbars() {
    updatingScrollbars = true;
    Rect view = ViewBounds(), c = ContentBounds();
    Vector2 n = NormalizedPosition();
    if (horizontalScrollbar) {
        // Content 400 wide in a view 100 wide gives a handle of 0.25; empty content gives a
        // full-length one.
        horizontalScrollbar->SetSize(c.width > 0 ? Clamp01(view.width / c.width) : 1);
        horizontalScrollbar->SetValue(n.x, false);
    }
    if (verticalScrollbar) {
        verticalScrollbar->SetSize(c.height > 0 ? Clamp01(view.height / c.height) : 1);
        verticalScrollbar->SetValue(n.y, false);
    }
    updatingScrollbars = false;
}

} // namespace engine::ui
