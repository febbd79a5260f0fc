#pragma once
// Ray casts and trigger volumes over the enabled box colliders of one scene. Main thread
// only.

#include <limits>
#include <utility>
#include <vector>

#include "engine/RaycastHit.h"

namespace engine {

class Scene;
class BoxCollider;

class PhysicsScene {
  public:
    static constexpr int AllLayers = -1;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    explicit PhysicsScene(Scene& scene);

    // The nearest hit among colliders whose node's layer is in layerMask, within
    // maxDistance. Triggers are hit too unless hitTriggers is false.
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Infinity, int layerMask = AllLayers,
                 bool hitTriggers = true) const;
    // Every hit, nearest first.
    std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = Infinity,
                                       int layerMask = AllLayers, bool hitTriggers = true) const;

    // After each fixed step: pairs with a trigger that began or stopped overlapping are told
    // through OnTriggerEnter/OnTriggerExit on both nodes' running components. A collider
    // that is disabled or destroyed leaves its pairs without an exit.
    void StepTriggers();
    // Drops the pairs of a collider going away.
    void Forget(const BoxCollider& collider);
    int OverlapCount() const { return static_cast<int>(overlaps.size()); }

    // A collider as an oriented box in world space.
    struct Box {
        Vector3 c;
        Vector3 u[3];
        float e[3];
        bool valid;
    };

  private:
    Scene& scene;
    // (earlier enabled, later enabled)
    std::vector<std::pair<BoxCollider*, BoxCollider*>> overlaps;
    std::vector<std::pair<BoxCollider*, BoxCollider*>> current;
    std::vector<std::pair<BoxCollider*, BoxCollider*>> sortedOverlaps, sortedCurrent;
    std::vector<BoxCollider*> all;
    std::vector<Box> boxes;
};

} // namespace engine
