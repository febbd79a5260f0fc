/*
 * Forwards a ray cast to the scene's PhysicsScene, with hitTriggers left at its default of true.
 */
#include "engine/Physics.h"

#include "engine/Scene.h"

namespace engine {

bool Physics::Raycast(Scene& scene, const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) {
    return scene.GetPhysics().Raycast(ray, hit, maxDistance, layerMask);
}

} // namespace engine
