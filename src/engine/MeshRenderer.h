#pragma once
// Draws a box mesh on its node: a box of `size` around `center` in the node's local
// space, placed by the node's transform, painted with `material`. Data for the renderer,
// which depth-sorts meshes through the camera. Main thread only.

#include "engine/Component.h"
#include "engine/Material.h"
#include "engine/Math.h"

namespace engine {

class MeshRenderer final : public Component {
  public:
    Material material;
    Vector3 center;
    Vector3 size{1, 1, 1};

    void OnEnable() override;
    void OnDisable() override;

    // The eight corners where they are drawn (Node::DrawnLocalToWorldMatrix), in the order
    // (x, y, z) bits 000 to 111.
    void WorldCorners(Vector3 out[8]) const;
    Vector3 WorldCenter() const;
};

} // namespace engine
