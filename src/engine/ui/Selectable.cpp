/*
 * Tracks which finger holds a control and tints its target graphic to match.
 */
#include "engine/ui/Selectable.h"

#include "engine/Node.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {

bool Selectable::IsInteractable() const {
    return interactable && CanvasGroup::EffectiveInteractable(GetNode());
}

void Selectable::OnPointerDown(PointerEventData& data) {
    // A second finger cannot take over a press, and only the finger that began it can release it.
    if (!IsInteractable() || pressed) return;
    pressed = true;
    pressingFinger = data.fingerId;
    ApplyTint();
}

void Selectable::OnPointerUp(PointerEventData& data) {
    if (data.fingerId != pressingFinger) return;
    pressed = false;
    pressingFinger = -1;
    ApplyTint();
}

void Selectable::Update() {
    // Repeated each frame because the interactable flag and the canvas groups can change without
    // notice.
    ApplyTint();
}

void Selectable::OnDisable() {
    pressed = false;
    pressingFinger = -1;
    ApplyTint();
}

void Selectable::ApplyTint() {
    if (!targetGraphic) return;
    targetGraphic->tint = !IsInteractable() ? disabledTint : pressed ? pressedTint : normalTint;
}

} // namespace engine::ui
