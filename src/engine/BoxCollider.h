#pragma once
// A box-shaped volume for ray casts and trigger volumes: `size` and `center` in the
// node's local space, placed by the node's transform, on the node's layer. Main thread
// only.

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

struct RaycastHit;

class BoxCollider final : public Component {
  public:
    Vector3 center;
    Vector3 size{1, 1, 1};
    // Triggers report OnTriggerEnter/Exit to both sides, checked in the fixed step.
    bool isTrigger = false;

    ~BoxCollider() override;
    void OnEnable() override;
    void OnDisable() override;

    // The first crossing of the ray with this box within maxDistance (world units); false
    // when it misses or starts inside the box.
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit);
    // World-space oriented box: centre, unit axes, half extents. False for a box flattened
    // by a zero scale.
    bool WorldBox(Vector3& worldCenter, Vector3 axes[3], Vector3& halfExtents) const;
};

} // namespace engine
