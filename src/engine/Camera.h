#pragma once
// A camera: looks along its node's +z from the node's world position; perspective or
// orthographic. Screen points are pixels (origin bottom-left, y up) of World::ScreenSize;
// viewport points run 0..1 across the camera's `rect`; the z of a screen or viewport
// point is the depth in world units in front of the camera. Main thread only.

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class Scene;

class Camera final : public Component {
  public:
    bool orthographic = false;
    float fieldOfView = 60.0f;     // vertical, degrees
    float orthographicSize = 5.0f; // half the view height, world units
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    Rect rect{0, 0, 1, 1}; // the part of the screen drawn on, 0..1
    Color backgroundColor{0.1f, 0.1f, 0.1f, 1};
    bool clearBackground = true;
    // Cameras draw in increasing depth order.
    int depth = 0;
    // Layers this camera draws.
    int cullingMask = -1;
    // Camera::Main prefers a camera marked main.
    bool isMain = false;

    void OnEnable() override;
    void OnDisable() override;

    // The main camera: the first enabled camera marked main, else the first enabled one.
    static Camera* Main(Scene& scene);

    Rect PixelRect() const;
    float Aspect() const;
    // View space has the camera at the origin looking along +z, y up.
    Matrix4x4 WorldToCameraMatrix() const;
    // View space to clip space (depth -1 at the near plane, 1 at the far plane).
    Matrix4x4 ProjectionMatrix() const;

    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Vector3 ScreenToViewportPoint(Vector3 screen) const;
    Vector3 ViewportToScreenPoint(Vector3 viewport) const;
    // From the near plane through the point, unit direction.
    Ray ViewportPointToRay(Vector3 viewport) const;
    Ray ScreenPointToRay(Vector3 screen) const;
    Ray ScreenPointToRay(Vector2 screen) const { return ScreenPointToRay(Vector3(screen.x, screen.y, 0)); }

  private:
    // Half sizes of the view at depth 1 (perspective) or at any depth (orthographic).
    Vector2 HalfExtent() const;
};

} // namespace engine
