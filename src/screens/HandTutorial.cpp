#include "screens/HandTutorial.h"

#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/ui/RectTransform.h"

namespace navaz {

void HandTutorial::Start() {
    // The picture's animator may sit on a child, so its motion does not move the followed point.
    auto* animator = GetComponentInChildren<engine::Animator>();
    if (animator) animator->Play(type == Type::Tap ? "Tap" : "LeftToRight");
}

void HandTutorial::LateUpdate() {
    if (!target) return;
    auto* own = engine::ui::RectTransform::Of(GetNode());
    auto* other = engine::ui::RectTransform::Of(*target);
    if (!own || !other) {
        GetNode().SetPosition(target->Position() + offsetTarget);
        return;
    }
    // Both on the interface: "world position" is the target's place on the canvas.
    const engine::Vector2 want =
        other->CanvasRect().Center() + engine::Vector2{offsetTarget.x, offsetTarget.y};
    const engine::Vector2 now = own->CanvasRect().Center();
    const engine::Vector2 scale = own->Mapping().scale;
    own->anchoredPosition.x += (want.x - now.x) / (scale.x != 0 ? scale.x : 1);
    own->anchoredPosition.y += (want.y - now.y) / (scale.y != 0 ? scale.y : 1);
}

} // namespace navaz
