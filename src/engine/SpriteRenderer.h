#pragma once
// Draws a picture on its node, facing the node's -z (towards a camera that looks along
// +z): `size` in local units around the pivot, tinted by `color`. Lower sortingOrder
// draws first. Data for the renderer. Main thread only.

#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class SpriteRenderer final : public Component {
  public:
    // An image below the assets folder; empty draws a flat rectangle of `color`.
    std::string sprite;
    Vector2 size{1, 1};
    Vector2 pivot{0.5f, 0.5f};
    Color color = Color::White();
    int sortingOrder = 0;
    bool flipX = false;
    bool flipY = false;
    // The part of the image shown, 0..1 (scrolling textures move it).
    Rect uvRect{0, 0, 1, 1};

    void OnEnable() override;
    void OnDisable() override;

    // Corners where they are drawn (Node::DrawnLocalToWorldMatrix): bottom-left,
    // bottom-right, top-right, top-left.
    void WorldCorners(Vector3 out[4]) const;
};

} // namespace engine
