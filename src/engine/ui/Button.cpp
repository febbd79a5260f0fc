/*
 * Relays pointer clicks to onClick.
 */
#include "engine/ui/Button.h"

namespace engine::ui {

void Button::OnPointerClick(PointerEventData&) {
    // A button disabled mid-press stays silent.
    if (!IsInteractable() || !IsActiveAndEnabled()) return;
    onClick.Invoke();
}

} // namespace engine::ui
