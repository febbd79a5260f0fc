/*
 * Enlists box meshes with the scene while they are enabled, and places their corners and center
 * with the node's drawn matrix, so an animator's pose moves them too.
 */
#include "engine/MeshRenderer.h"

#include "engine/Node.h"
#include "engine/Scene.h"

namespace engine {

void MeshRenderer::OnEnable() {
    GetScene().Enlist(*this, typeid(MeshRenderer));
}
void MeshRenderer::OnDisable() {
    GetScene().Delist(*this, typeid(MeshRenderer));
}

void MeshRenderer::WorldCorners(Vector3 out[8]) const {
    Matrix4x4 m = GetNode().DrawnLocalToWorldMatrix();
    Vector3 h = size * 0.5f;
    for (int i = 0; i < 8; ++i) {
        // Bit 4 picks x, bit 2 y and bit 1 z: i = 5 gives (+h.x, -h.y, +h.z).
        Vector3 local{center.x + ((i & 4) ? h.x : -h.x), center.y + ((i & 2) ? h.y : -h.y),
                      center.z + ((i & 1) ? h.z : -h.z)};
        out[i] = m.MultiplyPoint3x4(local);
    }
}

Vector3 MeshRenderer::WorldCenter() const {
    return GetNode().DrawnLocalToWorldMatrix().MultiplyPoint3x4(center);
}

} // namespace engine
