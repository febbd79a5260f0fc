#pragma once
// A control that raises onClick when a finger goes down and comes up on it. Main thread only.

#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine::ui {

class Button : public Selectable, public IPointerClickHandler {
  public:
    UiEvent<> onClick;

    void OnPointerClick(PointerEventData& data) override;
};

} // namespace engine::ui
