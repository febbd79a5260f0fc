#pragma once
// Draws a polyline through `positions` (world space, or the node's local space when
// useWorldSpace is false), its width and colour blending from start to end. Data for the
// renderer. Main thread only.

#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class LineRenderer final : public Component {
  public:
    std::vector<Vector3> positions;
    float startWidth = 0.1f;
    float endWidth = 0.1f;
    Color startColor = Color::White();
    Color endColor = Color::White();
    bool useWorldSpace = true;
    bool loop = false;
    int sortingOrder = 0;

    void OnEnable() override;
    void OnDisable() override;

    int PositionCount() const { return static_cast<int>(positions.size()); }
    // Grows or shrinks the list; new points repeat the last one (or the origin).
    void SetPositionCount(int count);
    // Ignored out of range.
    void SetPosition(int index, Vector3 position);
    // Point i in world space (local points where the node is drawn).
    Vector3 WorldPosition(int index) const;
};

} // namespace engine
