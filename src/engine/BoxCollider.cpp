/*
 * Tests rays against a box and describes that box in world space. Enabling enlists the collider
 * with its scene; disabling delists it and makes the physics scene forget it, as destruction does
 * too. Raycast works in local space, where the box is aligned to the axes, while WorldBox carries
 * centre, axes and sizes out to world space.
 */
#include "engine/BoxCollider.h"

#include <cmath>
#include <limits>

#include "engine/Node.h"
#include "engine/PhysicsScene.h"
#include "engine/RaycastHit.h"
#include "engine/Scene.h"

namespace engine {

BoxCollider::~BoxCollider() {
    GetScene().GetPhysics().Forget(*this);
}

void BoxCollider::OnEnable() {
    GetScene().Enlist(*this, typeid(BoxCollider));
}

void BoxCollider::OnDisable() {
    GetScene().Delist(*this, typeid(BoxCollider));
    GetScene().GetPhysics().Forget(*this);
}

// The ray's direction must have unit length for distances to be in world units. The hit is written
// only on success.
bool BoxCollider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) {
    const Node& n = GetNode();
    Vector3 s = n.LossyScale();
    // A zero scale on any axis leaves the matrix without an inverse, so such a box is never hit.
    if (s.x == 0 || s.y == 0 || s.z == 0) return false;
    Matrix4x4 toLocal = n.WorldToLocalMatrix();
    // Not normalised: with the local direction the image of a unit world step, the slab
    // parameter is the world distance even under non-uniform scale.
    Vector3 o = toLocal.MultiplyPoint3x4(ray.origin);
    Vector3 d = toLocal.MultiplyVector(ray.direction);
    Vector3 lo = center - size * 0.5f, hi = center + size * 0.5f;
    float tEnter = -std::numeric_limits<float>::infinity(), tExit = std::numeric_limits<float>::infinity();
    int enterAxis = -1;
    float enterSign = 0;
    const float oc[3] = {o.x, o.y, o.z}, dc[3] = {d.x, d.y, d.z};
    const float loc[3] = {lo.x, lo.y, lo.z}, hic[3] = {hi.x, hi.y, hi.z};
    for (int a = 0; a < 3; ++a) {
        // A ray parallel to this pair of faces never crosses them: it misses if it starts outside
        // them, otherwise the other axes decide.
        if (std::fabs(dc[a]) < 1e-12f) {
            if (oc[a] < loc[a] || oc[a] > hic[a]) return false;
            continue;
        }
        float t1 = (loc[a] - oc[a]) / dc[a];
        float t2 = (hic[a] - oc[a]) / dc[a];
        // Entering by the low face gives a normal towards minus, by the high face towards plus.
        // For faces at -0.5 and 0.5, a start at -2 moving by +1 gives t1 = 1.5, t2 = 2.5 and sign
        // -1.
        float sign = -1;
        if (t1 > t2) {
            std::swap(t1, t2);
            sign = 1;
        }
        if (t1 > tEnter) {
            tEnter = t1;
            enterAxis = a;
            enterSign = sign;
        }
        tExit = std::min(tExit, t2);
        // The ray is in the box only while it is between all three pairs of faces; entering one
        // after leaving another is a miss.
        if (tEnter > tExit) return false;
    }
    // A negative entry means the ray starts inside the box or the box lies behind it.
    if (enterAxis < 0 || tEnter < 0 || tEnter > maxDistance) return false;
    Vector3 localNormal;
    (enterAxis == 0 ? localNormal.x : enterAxis == 1 ? localNormal.y : localNormal.z) = enterSign;
    hit.collider = this;
    hit.node = &GetNode();
    hit.distance = tEnter;
    hit.point = ray.GetPoint(tEnter);
    hit.normal = n.TransformDirection(localNormal).Normalized();
    return true;
}

bool BoxCollider::WorldBox(Vector3& worldCenter, Vector3 axes[3], Vector3& halfExtents) const {
    Matrix4x4 m = GetNode().LocalToWorldMatrix();
    worldCenter = m.MultiplyPoint3x4(center);
    float h[3] = {size.x * 0.5f, size.y * 0.5f, size.z * 0.5f};
    float out[3];
    for (int i = 0; i < 3; ++i) {
        Vector3 col = m.Column(i).XYZ();
        float len = col.Magnitude();
        if (len < 1e-12f) return false;
        axes[i] = col / len;
        // The column's length is the scale along that axis: size 2 under scale 3 gives a half
        // extent of 3. A negative size counts by its magnitude.
        out[i] = std::fabs(h[i]) * len;
    }
    halfExtents = {out[0], out[1], out[2]};
    return true;
}

} // namespace engine
