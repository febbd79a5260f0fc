#pragma once
// A viewport over larger content, moved by dragging, carried on by inertia after the
// finger lifts and held inside its bounds (elastically or hard). Runs its motion in
// LateUpdate on real time, so a paused game still scrolls. Main thread only.

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/UiEvent.h"

namespace engine::ui {

class RectTransform;
class Scrollbar;

class ScrollView : public Component,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
  public:
    enum class MovementType { Unrestricted, Elastic, Clamped };

    RectTransform* content = nullptr;
    // The visible area; the ScrollView's own rect when null.
    RectTransform* viewport = nullptr;
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    // Seconds the elastic pull-back takes, roughly.
    float elasticity = 0.1f;
    bool inertia = true;
    // Canvas pixels the content moves per pixel of wheel delta.
    float scrollSensitivity = 1.0f;
    // Share of the velocity left after one second of free motion.
    float decelerationRate = 0.135f;
    Scrollbar* horizontalScrollbar = nullptr;
    Scrollbar* verticalScrollbar = nullptr;
    // Normalized position after each change.
    UiEvent<Vector2> onValueChanged;

    Vector2 velocity; // canvas pixels per second
    bool Dragging() const { return dragging; }

    // 0..1 per axis: (0,0) shows the bottom-left end of the content, (1,1) its top-right.
    Vector2 NormalizedPosition() const;
    void SetNormalizedPosition(Vector2 p);
    void StopMovement() { velocity = {}; }

    void OnBeginDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;
    void OnEndDrag(PointerEventData& data) override;
    // The wheel moves the content and stops at the ends (no rubber band for a wheel).
    void OnScroll(PointerEventData& data) override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

    // One frame of motion after `dt` real seconds; LateUpdate calls it, tests call it directly.
    void Step(float dt);

    // How far (canvas pixels) the content must move, after moving it by `delta`, to be back
    // inside the viewport. Content smaller than the viewport is held at its pivot's side.
    Vector2 CalculateOffset(Vector2 delta) const;
    // The resistance of an elastic edge: the distance shown for pulling `overStretch`
    // beyond it in a view `viewSize` long.
    static float RubberDelta(float overStretch, float viewSize);

  private:
    Rect ViewBounds() const;
    Rect ContentBounds() const;
    // Content position in canvas pixels relative to where it started; set through anchoredPosition.
    Vector2 ContentPosition() const;
    void SetContentPosition(Vector2 canvasPosition);
    void UpdateScrollbars();
    float ParentScale(int axis) const;

    bool dragging = false;
    int dragFinger = -1;
    Vector2 pointerStart;
    Vector2 contentStart;
    Vector2 previousPosition;
    bool hasPrevious = false;
    ListenerId hListener = 0, vListener = 0;
    bool updatingScrollbars = false;
};

} // namespace engine::ui
