/*
 * Ties a graphic to its node's RectTransform, whose area is the default hit area; without one,
 * nothing hits.
 */
#include "engine/ui/Graphic.h"

#include "engine/Node.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

RectTransform* Graphic::Rect() const {
    return GetNode().GetComponent<RectTransform>();
}

bool Graphic::HitTest(Vector2 p) const {
    RectTransform* rt = Rect();
    return rt && rt->ContainsCanvasPoint(p);
}

} // namespace engine::ui
