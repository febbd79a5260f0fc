/*
 * Lays out a UI node on demand from its anchors, pivot, size and offset. Compute recurses to the
 * nearest ancestor that has a RectTransform, with a Canvas ending the climb, and places the node
 * in that ancestor's local rectangle. GetRect and Mapping each repeat the whole climb, because no
 * result is kept between calls.
 */
#include "engine/ui/RectTransform.h"

#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/ui/Canvas.h"

namespace engine::ui {

// Maps two opposite corners. A negative scale swaps them, so the minimum and the absolute
// difference keep the origin low and the size non-negative.
Rect CanvasMapping::Apply(const Rect& r) const {
    Vector2 a = Apply(Vector2{r.x, r.y});
    Vector2 b = Apply(Vector2{r.XMax(), r.YMax()});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

// An axis with zero scale has no inverse and yields 0 instead of dividing by zero.
Vector2 CanvasMapping::Inverse(Vector2 p) const {
    return {scale.x != 0 ? (p.x - translation.x) / scale.x : 0,
            scale.y != 0 ? (p.y - translation.y) / scale.y : 0};
}

RectTransform* RectTransform::Of(const Node& node) {
    return node.GetComponent<RectTransform>();
}

void RectTransform::Stretch(float left, float bottom, float right, float top) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    // With left 10 and right 30 in a parent 200 wide, the width is 200 - 40 = 160 and the centre
    // moves by -10 to 90, so the rectangle runs from 10 to 170.
    sizeDelta = {-(left + right), -(bottom + top)};
    anchoredPosition = {(left - right) / 2, (bottom - top) / 2};
}

void RectTransform::Place(Vector2 anchor, Vector2 size, Vector2 offset, Vector2 pivotAt) {
    anchorMin = anchorMax = anchor;
    // Only x is tested: a negative x, as in the default argument, makes the pivot follow the
    // anchor.
    pivot = pivotAt.x < 0 ? anchor : pivotAt;
    sizeDelta = size;
    anchoredPosition = offset;
}

RectTransform::Frame RectTransform::Compute() const {
    Frame parentFrame{ScreenRect, {}};
    const Node& node = GetNode();
    // A canvas is a layout root: it spans the screen whatever its parent is.
    if (!node.GetComponent<Canvas>()) {
        for (Node* p = node.Parent(); p; p = p->Parent()) {
            if (RectTransform* pr = Of(*p)) {
                parentFrame = pr->Compute();
                break;
            }
        }
    } else {
        // Screen rect with the origin at its bottom-left: canvas space itself.
        parentFrame.rect = ScreenRect;
    }
    const Rect& pr = parentFrame.rect;
    Vector2 lo{pr.x + anchorMin.x * pr.width, pr.y + anchorMin.y * pr.height};
    Vector2 hi{pr.x + anchorMax.x * pr.width, pr.y + anchorMax.y * pr.height};
    Vector2 size = hi - lo + sizeDelta;
    Vector3 lp = node.LocalPosition();
    Vector3 ls = node.LocalScale();
    // A running animator's pose moves and scales the rectangle where it is drawn and hit.
    if (const AnimatorPose* pose = node.DrawPose()) {
        lp = lp + pose->offset;
        ls = Vector3::Scale(ls, pose->scale);
    }
    Vector2 pivotInParent = lo + Vector2::Scale(hi - lo, pivot) + anchoredPosition + Vector2{lp.x, lp.y};

    Frame f;
    f.rect = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
    const CanvasMapping& m = parentFrame.mapping;
    f.mapping.scale = {m.scale.x * ls.x, m.scale.y * ls.y};
    // The pivot goes through the parent's mapping alone, so the node's own scale leaves it in
    // place.
    f.mapping.translation = m.Apply(pivotInParent);
    return f;
}

Rect RectTransform::GetRect() const {
    return Compute().rect;
}
CanvasMapping RectTransform::Mapping() const {
    return Compute().mapping;
}

} // namespace engine::ui
