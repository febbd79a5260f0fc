/*
 * Puts the sprite on its scene's list of enabled sprites, which ForEachEnlisted reads, and
 * computes the four points where its picture is drawn.
 */
#include "engine/SpriteRenderer.h"

#include "engine/Node.h"
#include "engine/Scene.h"

namespace engine {

void SpriteRenderer::OnEnable() {
    GetScene().Enlist(*this, typeid(SpriteRenderer));
}
void SpriteRenderer::OnDisable() {
    GetScene().Delist(*this, typeid(SpriteRenderer));
}

void SpriteRenderer::WorldCorners(Vector3 out[4]) const {
    Matrix4x4 m = GetNode().DrawnLocalToWorldMatrix();
    // Offsets from the pivot: width 2 with pivot 0.25 runs from -0.5 to 1.5.
    float x0 = -pivot.x * size.x, x1 = (1 - pivot.x) * size.x;
    float y0 = -pivot.y * size.y, y1 = (1 - pivot.y) * size.y;
    out[0] = m.MultiplyPoint3x4({x0, y0, 0});
    out[1] = m.MultiplyPoint3x4({x1, y0, 0});
    out[2] = m.MultiplyPoint3x4({x1, y1, 0});
    out[3] = m.MultiplyPoint3x4({x0, y1, 0});
}

} // namespace engine
