#pragma once
// Turns a scene into a draw list: canvases behind the scene, then through every enabled
// camera (in depth order) its box meshes, sprites and lines, then every UI canvas on top.
// Main thread only.
//
// A camera's content is drawn against a depth buffer cleared for it: opaque boxes (back
// faces culled, flat directional shading) test and write depth, so the nearest surface wins
// at every pixel whatever way boxes tilt into each other; then see-through boxes far to
// near, sprites (by sortingOrder, then far to near) and lines, which test depth only.
// Everything is drawn where its node is drawn (Node::DrawnLocalToWorldMatrix), faded by
// its animators' alpha.

#include <vector>

#include "engine/Math.h"
#include "engine/render/DrawList.h"

namespace engine {
class Camera;
class MeshRenderer;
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
    // A face's colour under the light, for a face whose outward normal is `normal`.
    Color Shade(Color color, Vector3 normal) const;

    // Faces drawn in the last Build, after culling (for tests and the bench).
    int FacesPainted() const { return facesPainted; }

  private:
    struct Projection;
    struct SeeThrough {
        const MeshRenderer* mesh;
        Matrix4x4 world;
        float alpha;
        float depth; // view depth of the centre
    };
    void DrawCamera(Scene& scene, Camera& camera, DrawList& list);
    void DrawBox(const Projection& view, const MeshRenderer& mesh, const Matrix4x4& world, float alpha,
                 DrawList& list);

    std::vector<SeeThrough> seeThrough;
    int facesPainted = 0;
};

} // namespace engine::render
