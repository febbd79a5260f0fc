#pragma once
// Turns a scene into a draw list: through every enabled camera (in depth order) its box
// meshes, with back faces culled, flat directional shading and boxes painted far to near,
// then its sprites and lines; then every UI canvas on top. Main thread only.
//
// Painting order of boxes: two boxes whose outlines overlap on screen are ordered by a
// plane that separates them (the one on the camera's side is nearer); only when none
// exists does the depth of their centres decide. So a black key lying on a white key is
// always painted after it, which a centre-depth sort gets wrong.

#include <vector>

#include "engine/Math.h"
#include "engine/render/DrawList.h"

namespace engine {
class Camera;
class Scene;
} // namespace engine

namespace engine::render {

class SceneRenderer {
  public:
    // Direction the light travels, world space: from above, a little from the left and
    // from the viewer, so tops are brightest and fronts read as fronts.
    Vector3 lightDirection{0.35f, -1.0f, 0.45f};
    float ambient = 0.5f;
    Color fallbackClearColor{0.06f, 0.13f, 0.2f, 1};

    // Fills `list` (cleared first) with the whole frame.
    void Build(Scene& scene, DrawList& list);
    // The background colour of the first camera that clears, or the fallback.
    Color ClearColor(Scene& scene) const;

    // Faces painted in the last Build, after culling (for tests and the bench).
    int FacesPainted() const { return facesPainted; }

    struct Plane {
        Vector3 normal; // outward
        float d;        // normal . x for points on the plane
    };

  private:
    struct Box {
        Vector3 corners[8];
        Plane planes[6];
        Vector3 center;
        Color color;
        float depth; // view-space z of the centre
        Rect screenBounds;
        bool visible;
    };
    void DrawCamera(Scene& scene, Camera& camera, DrawList& list);
    void DrawBoxes(Camera& camera, DrawList& list);
    std::vector<size_t> PaintOrder(const Camera& camera);

    std::vector<Box> boxes;
    int facesPainted = 0;
};

} // namespace engine::render
