#pragma once
// Tells when the player lets go of a control (the keyboard scroll bar): a value the player set,
// as against one set by code. Main thread only.
#include <functional>

#include "engine/Component.h"
#include "engine/ui/PointerEvents.h"

namespace navaz {

class PointerRelease : public engine::Component, public engine::ui::IPointerUpHandler {
  public:
    std::function<void()> onRelease;
    void OnPointerUp(engine::ui::PointerEventData&) override {
        if (onRelease) onRelease();
    }
};

} // namespace navaz
