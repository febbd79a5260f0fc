/*
 * Converts points between world, viewport and screen, and builds the matrices and rays that go
 * with them. Viewport space is the middle step: the world and screen conversions are chained
 * through it. PixelRect and HalfExtent supply the screen area and view size, so changes to the
 * screen, rect or lens take effect at the next call, with nothing cached.
 */
#include "engine/Camera.h"

#include <cmath>

#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/World.h"

namespace engine {

namespace {
constexpr float MinDepth = 1e-6f;
}

void Camera::OnEnable() {
    GetScene().Enlist(*this, typeid(Camera));
}
void Camera::OnDisable() {
    GetScene().Delist(*this, typeid(Camera));
}

Camera* Camera::Main(Scene& scene) {
    Camera* first = nullptr;
    Camera* marked = nullptr;
    scene.ForEachEnlisted<Camera>([&](Camera& c) {
        if (!first) first = &c;
        if (!marked && c.isMain) marked = &c;
    });
    return marked ? marked : first;
}

Rect Camera::PixelRect() const {
    Vector2 screen = GetWorld().ScreenSize();
    // The corner is clamped first, then the size to what is left: x = 0.75 with width 0.5 keeps a
    // width of 0.25, or pixels 600 to 800 on a screen 800 wide.
    Rect r{Clamp01(rect.x), Clamp01(rect.y), 0, 0};
    r.width = Clamp(rect.width, 0.0f, 1.0f - r.x);
    r.height = Clamp(rect.height, 0.0f, 1.0f - r.y);
    return {r.x * screen.x, r.y * screen.y, r.width * screen.x, r.height * screen.y};
}

float Camera::Aspect() const {
    Rect p = PixelRect();
    // An area without height counts as square, which avoids dividing by zero.
    return p.height > 0 ? p.width / p.height : 1.0f;
}

Vector2 Camera::HalfExtent() const {
    // The angle is kept below 180 degrees, where the tangent of its half grows without bound. At
    // 90 degrees the half height is 1 per unit of depth.
    float halfHeight =
        orthographic ? orthographicSize : std::tan(Clamp(fieldOfView, 0.01f, 179.0f) * Deg2Rad * 0.5f);
    return {halfHeight * Aspect(), halfHeight};
}

Matrix4x4 Camera::WorldToCameraMatrix() const {
    const Node& n = GetNode();
    // The node's scale is left out, so a scaled parent does not stretch the view;
    // WorldToViewportPoint likewise uses only position and rotation.
    return Matrix4x4::TRS(n.Position(), n.Rotation(), Vector3::One()).Inverse();
}

Matrix4x4 Camera::ProjectionMatrix() const {
    if (orthographic) {
        Vector2 h = HalfExtent();
        return Matrix4x4::Ortho(-h.x, h.x, -h.y, h.y, nearClipPlane, farClipPlane);
    }
    return Matrix4x4::Perspective(Clamp(fieldOfView, 0.01f, 179.0f), Aspect(), nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    const Node& n = GetNode();
    Vector3 v = n.Rotation().Inverse() * (world - n.Position());
    Vector2 h = HalfExtent();
    float scale = 1.0f;
    if (!orthographic) {
        // Behind or on the camera plane the projection flips; keep the sign so callers can
        // tell from z.
        float z = std::fabs(v.z) < MinDepth ? (v.z < 0 ? -MinDepth : MinDepth) : v.z;
        // Perspective shrinks offsets with depth. With a half width of 1, a point at x = 2, z = 4
        // lands at 0.5 + 0.5 * 2 / 4 = 0.75.
        scale = 1.0f / z;
    }
    return {0.5f + 0.5f * v.x * scale / h.x, 0.5f + 0.5f * v.y * scale / h.y, v.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
    const Node& n = GetNode();
    Vector2 h = HalfExtent();
    // The half extent is for depth 1 in perspective, so it grows with z: viewport x = 0.75 at
    // depth 4 returns to x = 2. At depth 0 every point falls on the camera's position.
    float depthScale = orthographic ? 1.0f : viewport.z;
    Vector3 v{(viewport.x * 2 - 1) * h.x * depthScale, (viewport.y * 2 - 1) * h.y * depthScale, viewport.z};
    return n.Position() + n.Rotation() * v;
}

Vector3 Camera::ScreenToViewportPoint(Vector3 screen) const {
    Rect p = PixelRect();
    // An area without width or height maps to 0 on that axis instead of dividing by zero.
    return {p.width > 0 ? (screen.x - p.x) / p.width : 0, p.height > 0 ? (screen.y - p.y) / p.height : 0,
            screen.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 viewport) const {
    Rect p = PixelRect();
    return {p.x + viewport.x * p.width, p.y + viewport.y * p.height, viewport.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Ray Camera::ViewportPointToRay(Vector3 viewport) const {
    Vector3 nearPoint = ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane});
    // Orthographic rays are parallel, so only their start depends on the point.
    if (orthographic) return Ray(nearPoint, GetNode().Forward());
    Vector3 farther = ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane + 1.0f});
    // Both points share one viewport position at different depths, so the line between them runs
    // away from the camera's position.
    return Ray(nearPoint, farther - nearPoint);
}

Ray Camera::ScreenPointToRay(Vector3 screen) const {
    return ViewportPointToRay(ScreenToViewportPoint(screen));
}

} // namespace engine
