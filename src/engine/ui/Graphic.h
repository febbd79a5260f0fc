#pragma once
// A UI element that paints itself and can catch the pointer. Main thread only.

#include <optional>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/render/DrawList.h"

namespace engine::ui {

class RectTransform;

// What painting needs beyond the element itself.
struct PaintContext {
    render::DrawList& list;
    float alpha = 1.0f; // of the enclosing canvas groups
};

class Graphic : public Component {
  public:
    Color color = Color::White();
    // False: the pointer passes through (labels over buttons, decorations).
    bool raycastTarget = true;

    // Multiplied into the colour; buttons set it for their pressed and disabled looks.
    Color tint = Color::White();

    virtual void Paint(PaintContext& context) = 0;
    // The canvas area painting may touch, so an element wholly outside its mask is skipped
    // (rows of a long list out of view); none when it cannot be told, and then it is painted.
    virtual std::optional<engine::Rect> PaintBounds() const { return std::nullopt; }
    // Whether a canvas point is on the element (its rectangle, by default).
    virtual bool HitTest(Vector2 canvasPoint) const;

    RectTransform* Rect() const;
    Color PaintColor(float groupAlpha) const {
        return {color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a * groupAlpha};
    }
};

} // namespace engine::ui
