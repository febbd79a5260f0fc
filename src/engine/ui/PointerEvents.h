#pragma once
// Pointer events the EventSystem routes to the element under a finger. A component takes
// part by deriving from the interfaces it handles; the handler is looked for on the hit
// node first, then on its ancestors (a label's touch goes to the button it sits on).

#include "engine/Math.h"

namespace engine {
class Node;
}

namespace engine::ui {

struct PointerEventData {
    int fingerId = 0;
    Vector2 position;      // canvas space
    Vector2 delta;         // since the previous event of this finger
    Vector2 pressPosition; // where the finger went down
    bool dragging = false;
    // Cleared when the press turns into a drag of something else (a scroll view).
    bool eligibleForClick = true;
    // Mouse wheel: canvas pixels, +y when the wheel turns away from the player.
    Vector2 scrollDelta;
};

class IPointerDownHandler {
  public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& data) = 0;
};
class IPointerUpHandler {
  public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& data) = 0;
};
class IPointerClickHandler {
  public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& data) = 0;
};
class IBeginDragHandler {
  public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& data) = 0;
};
class IDragHandler {
  public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& data) = 0;
};
class IEndDragHandler {
  public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& data) = 0;
};
// The mouse wheel over an element (desktop).
class IScrollHandler {
  public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData& data) = 0;
};
// Keyboard focus: the element pressed last (an input field) is selected until another is.
class ISelectHandler {
  public:
    virtual ~ISelectHandler() = default;
    virtual void OnSelect() = 0;
    virtual void OnDeselect() = 0;
};

} // namespace engine::ui
