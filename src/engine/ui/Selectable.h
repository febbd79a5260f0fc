#pragma once
// Base of the controls: an interactable flag and the tint of a target graphic that shows
// normal, pressed and disabled states. Main thread only.

#include "engine/Component.h"
#include "engine/ui/PointerEvents.h"

namespace engine::ui {

class Graphic;

class Selectable : public Component, public IPointerDownHandler, public IPointerUpHandler {
  public:
    bool interactable = true;
    Graphic* targetGraphic = nullptr;
    Color normalTint = Color::White();
    Color pressedTint{0.78f, 0.78f, 0.78f, 1};
    Color disabledTint{0.6f, 0.6f, 0.6f, 0.5f};

    // Its own flag and every enclosing canvas group.
    bool IsInteractable() const;
    bool IsPressed() const { return pressed; }

    void OnPointerDown(PointerEventData& data) override;
    void OnPointerUp(PointerEventData& data) override;
    void Update() override;
    void OnDisable() override;

  protected:
    void ApplyTint();

  private:
    bool pressed = false;
    int pressingFinger = -1;
};

} // namespace engine::ui
