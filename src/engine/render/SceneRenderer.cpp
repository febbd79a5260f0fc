/*
 * Build lays out a frame in painting order: backdrop canvases, the cameras that have a non-empty
 * rectangle, then overlay canvases. DrawCamera computes one Projection, sends boxes through
 * DrawBox and expands sprites and lines into quads itself, giving each vertex a canvas position
 * and a projected depth. Clip and depth mode are state held by the list, so they are set before
 * the triangles they govern and undone afterwards. The scratch list seeThrough is emptied per
 * camera, while facesPainted counts across all cameras of one Build.
 */
#include "engine/render/SceneRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/Camera.h"
#include "engine/LineRenderer.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/UiPainter.h"
#include "engine/ui/UiTree.h"

namespace engine::render {
namespace {

// Corner indices of each face (x bit 4, y bit 2, z bit 1), going round the face.
constexpr int Faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};

// The sort is stable, so cameras of equal depth keep the order the scene lists them in. ClearColor
// and Build both rely on this order to agree on which camera is first.
std::vector<Camera*> CamerasInOrder(Scene& scene) {
    std::vector<Camera*> cameras;
    scene.ForEachEnlisted<Camera>([&](Camera& c) { cameras.push_back(&c); });
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return cameras;
}

} // namespace

// One camera's view, worked out once per frame rather than per point.
struct SceneRenderer::Projection {
    // Must stay declared before clip, whose initialiser multiplies by it; members are initialised
    // in declaration order.
    Matrix4x4 view;
    Matrix4x4 clip;
    Rect pixels;
    float nearPlane = 0, farPlane = 0;
    bool orthographic = false;
    Vector3 eye, forward;

    struct Point {
        Vector2 screen;
        float depth; // projected, -1 near .. 1 far
        float viewZ; // world units in front of the camera
    };

    explicit Projection(const Camera& cam)
        : view(cam.WorldToCameraMatrix()), clip(cam.ProjectionMatrix() * view), pixels(cam.PixelRect()),
          nearPlane(cam.nearClipPlane), farPlane(cam.farClipPlane), orthographic(cam.orthographic),
          eye(cam.GetNode().Position()), forward(cam.GetNode().Forward()) {}

    // Maps -1..1 after the divide onto the camera's rectangle: with x 100 and width 400, a value
    // of 0.5 lands at 0.75 * 400 + 100 = 400. Points behind the camera still get a screen
    // position, a mirrored one in perspective, so callers must check viewZ before using it.
    Point Project(Vector3 world) const {
        const Vector4 c = clip * Vector4(world, 1);
        const float viewZ = (view * Vector4(world, 1)).z;
        // Keeps the divisor away from zero without changing its sign.
        const float w = std::fabs(c.w) < 1e-6f ? (c.w < 0 ? -1e-6f : 1e-6f) : c.w;
        return {{pixels.x + (c.x / w * 0.5f + 0.5f) * pixels.width,
                 pixels.y + (c.y / w * 0.5f + 0.5f) * pixels.height},
                c.z / w,
                viewZ};
    }
};

Color SceneRenderer::ClearColor(Scene& scene) const {
    for (Camera* c : CamerasInOrder(scene))
        if (c->clearBackground) return c->backgroundColor;
    return fallbackClearColor;
}

// Light scales between ambient and full strength, and alpha is left alone. With the default light
// and ambient 0.5, an upward face gets a diffuse of about 0.87 and k of about 0.93; a face turned
// away from the light stays at 0.5.
Color SceneRenderer::Shade(Color c, Vector3 normal) const {
    const float diffuse = std::max(0.0f, Vector3::Dot(normal.Normalized(), -lightDirection.Normalized()));
    const float k = ambient + (1 - ambient) * diffuse;
    return {c.r * k, c.g * k, c.b * k, c.a};
}

void SceneRenderer::Build(Scene& scene, DrawList& list) {
    list.Clear();
    facesPainted = 0;
    ui::PaintUi(scene, list, ui::CanvasLayer::BehindScene);
    // The first camera gets no background rectangle, which would cover the backdrop canvases just
    // painted; its colour is reported by ClearColor instead.
    const std::vector<Camera*> cameras = CamerasInOrder(scene);
    for (size_t i = 0; i < cameras.size(); ++i) {
        Camera& cam = *cameras[i];
        Rect px = cam.PixelRect();
        if (px.width <= 0 || px.height <= 0) continue;
        // A later camera that clears paints its background over what came before, in its rect.
        if (i > 0 && cam.clearBackground) list.AddRect(px, cam.backgroundColor);
        // Also confines the depth clear in DrawCamera, so one camera's clear leaves the depth
        // outside its rectangle alone.
        list.PushClip(px);
        DrawCamera(scene, cam, list);
        list.PopClip();
    }
    ui::PaintUi(scene, list, ui::CanvasLayer::Overlay);
}

void SceneRenderer::DrawBox(const Projection& view, const MeshRenderer& mesh, const Matrix4x4& world,
                            float alpha, DrawList& list) {
    Vector3 corners[8];
    Projection::Point points[8];
    const Vector3 h = mesh.size * 0.5f;
    // Bits of i pick the side on each axis: 5 is 101, so +x, -y, +z. Nothing is added to the list
    // until all eight corners have passed the near plane test, so a box is never half drawn.
    for (int i = 0; i < 8; ++i) {
        const Vector3 local{mesh.center.x + ((i & 4) ? h.x : -h.x), mesh.center.y + ((i & 2) ? h.y : -h.y),
                            mesh.center.z + ((i & 1) ? h.z : -h.z)};
        corners[i] = world.MultiplyPoint3x4(local);
        points[i] = view.Project(corners[i]);
        // A box reaching behind the near plane would project inside out; it is left out.
        if (points[i].viewZ < view.nearPlane) return;
    }
    const Vector3 center = world.MultiplyPoint3x4(mesh.center);
    const Color color = mesh.material.color.WithAlpha(alpha);
    for (const auto& q : Faces) {
        // The normal comes from the transformed corners, so rotation and uneven scale are already
        // in it. A mirroring transform reverses the cross product, hence the comparison with the
        // box centre, which makes n point outward before culling and shading use it.
        Vector3 n = Vector3::Cross(corners[q[1]] - corners[q[0]], corners[q[3]] - corners[q[0]]).Normalized();
        const Vector3 mid = (corners[q[0]] + corners[q[1]] + corners[q[2]] + corners[q[3]]) * 0.25f;
        if (Vector3::Dot(n, mid - center) < 0) n = -n;
        // Back faces are culled: they are hidden anyway, and half the faces cost half the fill.
        if (view.orthographic ? Vector3::Dot(n, view.forward) >= 0 : Vector3::Dot(n, view.eye - mid) <= 0)
            continue;
        const Color c = Shade(color, n);
        DrawVertex v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = {points[q[k]].screen, c, {}, points[q[k]].depth};
        const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
        list.AddTriangles(v, 4, idx, 6);
        ++facesPainted;
    }
}

// Sprites and lines write no depth, so among see-through things the later pass wins: a line is
// painted over a sprite even when the sprite is nearer. Only opaque boxes hide what comes after
// them.
void SceneRenderer::DrawCamera(Scene& scene, Camera& cam, DrawList& list) {
    const int mask = cam.cullingMask;
    // The layer number is a bit position: a node on layer 3 is seen when the mask contains 8.
    auto seen = [&](const Component& c) { return (mask >> c.GetNode().Layer()) & 1; };
    const Projection view(cam);
    list.ClearDepth();

    // Opaque boxes in any order: the depth buffer sorts them per pixel.
    list.SetDepthMode(DepthMode::TestAndWrite);
    seeThrough.clear();
    scene.ForEachEnlisted<MeshRenderer>([&](MeshRenderer& m) {
        if (!seen(m)) return;
        // The product picks the pass: 0.8 on the material and 0.5 on the node give 0.4, which is
        // deferred to the see-through list. DrawBox receives this product, so the material's alpha
        // must not be multiplied in again.
        const float alpha = m.material.color.a * m.GetNode().DrawnAlpha();
        if (alpha <= 0) return;
        const Matrix4x4 world = m.GetNode().DrawnLocalToWorldMatrix();
        if (alpha < 1) {
            seeThrough.push_back({&m, world, alpha, view.Project(world.MultiplyPoint3x4(m.center)).viewZ});
            return;
        }
        DrawBox(view, m, world, alpha, list);
    });
    // See-through boxes over them, far to near, hidden where something opaque is in front.
    list.SetDepthMode(DepthMode::Test);
    // These boxes do not write depth, so this order alone makes them blend correctly; it compares
    // centres, not individual faces.
    std::stable_sort(seeThrough.begin(), seeThrough.end(),
                     [](const SeeThrough& a, const SeeThrough& b) { return a.depth > b.depth; });
    for (const SeeThrough& s : seeThrough)
        DrawBox(view, *s.mesh, s.world, s.alpha, list);

    // Sprites: by sorting order, then far to near.
    struct SpriteItem {
        SpriteRenderer* sprite;
        float depth;
    };
    std::vector<SpriteItem> sprites;
    scene.ForEachEnlisted<SpriteRenderer>([&](SpriteRenderer& s) {
        if (seen(s)) sprites.push_back({&s, view.Project(s.GetNode().Position()).viewZ});
    });
    // Sorting order outranks distance: a far sprite of order 1 is painted over a near one of order
    // 0.
    std::stable_sort(sprites.begin(), sprites.end(), [](const SpriteItem& a, const SpriteItem& b) {
        if (a.sprite->sortingOrder != b.sprite->sortingOrder)
            return a.sprite->sortingOrder < b.sprite->sortingOrder;
        return a.depth > b.depth;
    });
    for (const SpriteItem& item : sprites) {
        SpriteRenderer& s = *item.sprite;
        const float alpha = s.color.a * s.GetNode().DrawnAlpha();
        if (alpha <= 0) continue;
        Vector3 w[4];
        s.WorldCorners(w);
        DrawVertex v[4];
        bool ok = true;
        Rect uv = s.uvRect;
        const Vector2 uvs[4] = {{s.flipX ? uv.XMax() : uv.x, s.flipY ? uv.y : uv.YMax()},
                                {s.flipX ? uv.x : uv.XMax(), s.flipY ? uv.y : uv.YMax()},
                                {s.flipX ? uv.x : uv.XMax(), s.flipY ? uv.YMax() : uv.y},
                                {s.flipX ? uv.XMax() : uv.x, s.flipY ? uv.YMax() : uv.y}};
        for (int k = 0; k < 4; ++k) {
            const Projection::Point p = view.Project(w[k]);
            if (p.viewZ < view.nearPlane) ok = false;
            // uvRect is bottom-up like the sprite; the draw list's uv is top-down.
            v[k] = {p.screen, s.color.WithAlpha(alpha), {uvs[k].x, 1.0f - uvs[k].y}, p.depth};
        }
        if (!ok) continue;
        // Top-left to bottom-right diagonal, as in DrawList::AddImage.
        const uint32_t idx[6] = {3, 0, 1, 3, 1, 2};
        list.AddTriangles(v, 4, idx, 6, s.sprite);
    }

    // Lines: by sorting order; width is in world units at the point's depth.
    std::vector<LineRenderer*> lines;
    scene.ForEachEnlisted<LineRenderer>([&](LineRenderer& l) {
        if (seen(l) && l.PositionCount() >= 2) lines.push_back(&l);
    });
    std::stable_sort(lines.begin(), lines.end(),
                     [](LineRenderer* a, LineRenderer* b) { return a->sortingOrder < b->sortingOrder; });
    // Half the view height at distance 1 is tan(fov / 2). For 60 degrees and 720 pixels that gives
    // about 624 pixels per unit, and about 62 at distance 10.
    const float pixelsPerUnitAtDepth1 = view.pixels.height / (2 * std::tan(cam.fieldOfView * Deg2Rad / 2));
    for (LineRenderer* l : lines) {
        const float alpha = l->GetNode().DrawnAlpha();
        if (alpha <= 0) continue;
        const int n = l->PositionCount();
        // Four points make three segments, or four when looped; the modulo below then joins the
        // last point to the first.
        const int segments = l->loop ? n : n - 1;
        for (int i = 0; i < segments; ++i) {
            // Progress counts segments, not length, so short and long segments take equal shares
            // of the width and colour change.
            float t0 = float(i) / segments, t1 = float(i + 1) / segments;
            const Projection::Point a = view.Project(l->WorldPosition(i));
            const Projection::Point b = view.Project(l->WorldPosition((i + 1) % n));
            // Drops only this segment, and does so before its depth is used as a divisor for the
            // width.
            if (a.viewZ < view.nearPlane || b.viewZ < view.nearPlane) continue;
            auto pixels = [&](float width, float z) {
                // An orthographic view is twice orthographicSize high at any distance: size 5 on
                // 720 pixels gives 72 pixels per unit.
                if (cam.orthographic) return width * view.pixels.height / (2 * cam.orthographicSize);
                return width * pixelsPerUnitAtDepth1 / z;
            };
            float wa = pixels(l->startWidth + (l->endWidth - l->startWidth) * t0, a.viewZ);
            float wb = pixels(l->startWidth + (l->endWidth - l->startWidth) * t1, b.viewZ);
            Color ca = Color::Lerp(l->startColor, l->endColor, t0),
                  cb = Color::Lerp(l->startColor, l->endColor, t1);
            ca.a *= alpha;
            cb.a *= alpha;
            Vector2 d = (b.screen - a.screen).Normalized();
            // A segment seen end-on has no direction on screen, so there is no side to widen it
            // towards.
            if (d == Vector2{}) continue;
            // A quarter turn of the direction. Each end is offset by half its own width, so the
            // quad tapers.
            Vector2 nrm{-d.y, d.x};
            const DrawVertex v[4] = {{a.screen - nrm * (wa / 2), ca, {}, a.depth},
                                     {b.screen - nrm * (wb / 2), cb, {}, b.depth},
                                     {b.screen + nrm * (wb / 2), cb, {}, b.depth},
                                     {a.screen + nrm * (wa / 2), ca, {}, a.depth}};
            const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
            list.AddTriangles(v, 4, idx, 6);
        }
    }
    // The mode persists on the list; left at Test, it would carry over to the next camera's
    // background and the overlay canvases.
    list.SetDepthMode(DepthMode::None);
}

} // namespace engine::render
