#pragma once
// Ray casts in the words the game code uses: Physics::Raycast(scene, ray, hit, 40, mask).

#include "engine/PhysicsScene.h"

namespace engine {

class Scene;

class Physics {
  public:
    static constexpr int AllLayers = PhysicsScene::AllLayers;
    static constexpr int LayerMask(int layer) { return layer >= 0 && layer < 32 ? (1 << layer) : 0; }
    static bool Raycast(Scene& scene, const Ray& ray, RaycastHit& hit,
                        float maxDistance = PhysicsScene::Infinity, int layerMask = AllLayers);
};

} // namespace engine
