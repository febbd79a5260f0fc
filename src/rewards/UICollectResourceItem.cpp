/*
 * Flies one icon: Update advances t by the frame time, Place turns t into a position, and at t = 1
 * the icon is destroyed and its callback runs.
 */
#include "rewards/UICollectResourceItem.h"

#include <cmath>

#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/ui/RectTransform.h"
#include "rewards/UICollectResource.h"

namespace navaz {

void UICollectResourceItem::Update() {
    t += GetTime().deltaTime * Speed;
    Place();
    if (t >= 1) {
        // Moved to a local and called last, so the call does not rely on this component after
        // Destroy.
        auto hit = std::move(OnHit);
        OnHit = nullptr;
        GetNode().Destroy();
        if (hit) hit();
    }
}

void UICollectResourceItem::Place() {
    const UICollectResource* o = owner ? owner : UICollectResource::Instance;
    if (!o) return;
    const float ct = engine::Clamp01(t);
    const float cx = engine::Clamp01(o->transition_x.Evaluate(t));
    const float cy = engine::Clamp01(o->transition_y.Evaluate(t));
    engine::Vector3 p{fromPos.x + (toPos.x - fromPos.x) * cx, fromPos.y + (toPos.y - fromPos.y) * cy,
                      fromPos.z + (toPos.z - fromPos.z) * ct};
    // Angle 0 swings along +y and 90 degrees along +x; a curve value of 0.5 with radius 100 shifts
    // the icon by 50 points.
    const float a = o->angleCurve.Evaluate(t);
    p.x += a * std::sin(angle) * radius;
    p.y += a * std::cos(angle) * radius;
    // The icons' layer spans the canvas from its lower-left corner: canvas points are positions.
    if (auto* r = engine::ui::RectTransform::Of(GetNode())) r->anchoredPosition = {p.x, p.y};
}

} // namespace navaz
