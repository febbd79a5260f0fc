#pragma once
// One toast: slides from above its slot on the damped spring, waits, fades and leaves.
// Main thread only.
#include "engine/Component.h"
#include "engine/Routine.h"

namespace engine::ui {
class RectTransform;
class Text;
class CanvasGroup;
} // namespace engine::ui

namespace navaz {

class ToastItem : public engine::Component {
  public:
    engine::ui::RectTransform* rect = nullptr;
    engine::ui::Text* textUi = nullptr;
    float targetY = 0;
    float duration = 3;
    float _yPos = 0;
    float _bufferYPos = 0;

    engine::ui::CanvasGroup* group = nullptr;

    void Start() override;
    void FixedUpdate() override;
    void Update() override;

    float Height() const;

  private:
    engine::Routine Life();
    void Place();
    void FitPill();
};

} // namespace navaz
