#pragma once
// Layout of a UI node inside its parent's rectangle: anchors (fractions of the parent),
// pivot (fraction of its own rectangle), size beyond the anchored span and an offset.
// The node's own local position is added to the offset and its local scale scales the
// rectangle about the pivot, so tweens of offset and scale move UI like anything else; so
// do the offset and scale of the pose of an animator running on the node.
// Canvas space: pixels of the 1280x720 logical canvas, origin bottom-left, y up.
// Main thread only.

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine::ui {

// Maps a RectTransform's local coordinates (origin at its pivot) to canvas space.
struct CanvasMapping {
    Vector2 scale{1, 1};
    Vector2 translation;
    Vector2 Apply(Vector2 local) const {
        return {local.x * scale.x + translation.x, local.y * scale.y + translation.y};
    }
    Rect Apply(const Rect& r) const;
    Vector2 Inverse(Vector2 canvas) const;
};

class RectTransform : public Component {
  public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 sizeDelta{100, 100};
    Vector2 anchoredPosition;

    // Stretches over the whole parent with the given insets (left, bottom, right, top).
    void Stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);
    // Anchors and pivot at the same point of the parent, with a fixed size.
    void Place(Vector2 anchor, Vector2 size, Vector2 offset = {}, Vector2 pivotAt = {-1, -1});

    // Own rectangle in local coordinates (origin at the pivot), as the parent's rectangle
    // gives it now. Layout is computed on demand: cheap enough for UI trees of this size,
    // and never stale after a parent changes.
    Rect GetRect() const;
    CanvasMapping Mapping() const;
    // Own rectangle in canvas space.
    Rect CanvasRect() const { return Mapping().Apply(GetRect()); }
    bool ContainsCanvasPoint(Vector2 p) const { return CanvasRect().Contains(p); }

    // The rectangle a root of layout (a Canvas, or a node without a RectTransform parent) spans.
    static constexpr Rect ScreenRect{0, 0, 1280, 720};

    static RectTransform* Of(const Node& node);

  private:
    struct Frame {
        Rect rect; // local, pivot-relative
        CanvasMapping mapping;
    };
    Frame Compute() const;
};

} // namespace engine::ui
