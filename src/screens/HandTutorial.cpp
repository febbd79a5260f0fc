#include "screens/HandTutorial.h"

#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/World.h"
#include "engine/ui/RectTransform.h"

namespace navaz {

void HandTutorial::Start() {
    // The picture's animator may sit on a child, so its motion does not move the followed point.
    auto* animator = GetComponentInChildren<engine::Animator>();
    if (animator) animator->Play(type == Type::Tap ? "Tap" : "LeftToRight");
}

engine::Camera* HandTutorial::CameraOfTarget() const {
    if (targetCamera) return targetCamera;
    engine::Camera* found = nullptr;
    const int layer = target->Layer();
    GetScene().ForEachEnlisted<engine::Camera>([&](engine::Camera& c) {
        if (!found && ((c.cullingMask >> layer) & 1)) found = &c;
    });
    return found;
}

void HandTutorial::LateUpdate() {
    if (!target) return;
    auto* own = engine::ui::RectTransform::Of(GetNode());
    if (!own) {
        GetNode().SetPosition(target->Position() + offsetTarget);
        return;
    }
    // Where the hand's pivot goes, on the canvas.
    engine::Vector2 want;
    if (auto* other = engine::ui::RectTransform::Of(*target)) {
        want = other->Mapping().translation + engine::Vector2{offsetTarget.x, offsetTarget.y};
    } else {
        engine::Camera* camera = CameraOfTarget();
        if (!camera) return;
        const engine::Vector3 s = camera->WorldToScreenPoint(target->Position() + offsetTarget);
        if (s.z <= 0) return; // behind the camera: no place on the screen
        const engine::Vector2 screen = GetWorld().ScreenSize();
        const engine::Rect canvas = engine::ui::RectTransform::ScreenRect;
        want = {s.x * canvas.width / (screen.x > 0 ? screen.x : canvas.width),
                s.y * canvas.height / (screen.y > 0 ? screen.y : canvas.height)};
    }
    const engine::ui::CanvasMapping m = own->Mapping();
    // The offset moves the pivot in the parent's units; the node's own scale is not among them.
    const engine::Vector3 ls = GetNode().LocalScale();
    const float sx = ls.x != 0 ? m.scale.x / ls.x : 0, sy = ls.y != 0 ? m.scale.y / ls.y : 0;
    own->anchoredPosition.x += (want.x - m.translation.x) / (sx != 0 ? sx : 1);
    own->anchoredPosition.y += (want.y - m.translation.y) / (sy != 0 ? sy : 1);
}

} // namespace navaz
