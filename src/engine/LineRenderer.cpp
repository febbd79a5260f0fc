/*
 * Keeps a line's points and has the scene list the component only while it is enabled on an active
 * node. Enlist and Delist must use the same type key to stay paired.
 */
#include "engine/LineRenderer.h"

#include "engine/Node.h"
#include "engine/Scene.h"

namespace engine {

void LineRenderer::OnEnable() {
    GetScene().Enlist(*this, typeid(LineRenderer));
}
void LineRenderer::OnDisable() {
    GetScene().Delist(*this, typeid(LineRenderer));
}

void LineRenderer::SetPositionCount(int count) {
    if (count < 0) count = 0;
    // Copied before the resize, which may move or drop the last point.
    Vector3 fill = positions.empty() ? Vector3{} : positions.back();
    positions.resize(static_cast<size_t>(count), fill);
}

void LineRenderer::SetPosition(int index, Vector3 position) {
    if (index >= 0 && index < PositionCount()) positions[static_cast<size_t>(index)] = position;
}

Vector3 LineRenderer::WorldPosition(int index) const {
    if (index < 0 || index >= PositionCount()) return {};
    Vector3 p = positions[static_cast<size_t>(index)];
    return useWorldSpace ? p : GetNode().DrawnLocalToWorldMatrix().MultiplyPoint3x4(p);
}

} // namespace engine
