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

using Plane = SceneRenderer::Plane;

Plane FacePlane(const Vector3 (&c)[8], Vector3 center, int f) {
    const int* q = Faces[f];
    Vector3 n = Vector3::Cross(c[q[1]] - c[q[0]], c[q[3]] - c[q[0]]).Normalized();
    Vector3 mid = (c[q[0]] + c[q[1]] + c[q[2]] + c[q[3]]) * 0.25f;
    if (Vector3::Dot(n, mid - center) < 0) n = -n;
    return {n, Vector3::Dot(n, mid)};
}

bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.XMax() && b.x < a.XMax() && a.y < b.YMax() && b.y < a.YMax();
}

// +1: a is nearer the camera than b; -1: b is nearer; 0: nothing tells them apart.
// The face plane (of either box) that the other box lies furthest outside of decides.
// A box may sink a little into the other (a key resting slightly into its neighbour) and
// still be ordered by that plane, as long as it sinks less than a quarter of its depth.
int SeparatedOrder(const Vector3 (&a)[8], const Plane (&ap)[6], const Vector3 (&b)[8], const Plane (&bp)[6],
                   Vector3 eye) {
    float best = -1e30f;
    int answer = 0;
    for (int side = 0; side < 2; ++side) {
        const auto& o = side == 0 ? b : a;
        const auto& planes = side == 0 ? ap : bp;
        for (int f = 0; f < 6; ++f) {
            const Plane& pl = planes[f];
            float lo = 1e30f, hi = -1e30f;
            for (const Vector3& v : o) {
                float dist = Vector3::Dot(pl.normal, v) - pl.d;
                lo = std::min(lo, dist);
                hi = std::max(hi, dist);
            }
            // How far o lies outside the plane, as a share of its own depth along it.
            float extent = std::max(hi - lo, 1e-6f);
            float outside = lo / extent;
            if (outside <= best || outside < -0.25f) continue;
            best = outside;
            bool eyeOutside = Vector3::Dot(pl.normal, eye) > pl.d;
            // The eye on the far side of p's face sees o first.
            int pNearer = eyeOutside ? -1 : 1;
            answer = side == 0 ? pNearer : -pNearer;
        }
    }
    return answer;
}

Color Shade(Color c, Vector3 normal, Vector3 light, float ambient) {
    float diffuse = std::max(0.0f, Vector3::Dot(normal, -light));
    float k = ambient + (1 - ambient) * diffuse;
    return {c.r * k, c.g * k, c.b * k, c.a};
}

} // namespace

Color SceneRenderer::ClearColor(Scene& scene) const {
    std::vector<Camera*> cameras;
    scene.ForEachEnlisted<Camera>([&](Camera& c) { cameras.push_back(&c); });
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](Camera* a, Camera* b) { return a->depth < b->depth; });
    for (Camera* c : cameras)
        if (c->clearBackground) return c->backgroundColor;
    return fallbackClearColor;
}

void SceneRenderer::Build(Scene& scene, DrawList& list) {
    list.Clear();
    facesPainted = 0;
    ui::PaintUi(scene, list, ui::CanvasLayer::BehindScene);
    std::vector<Camera*> cameras;
    scene.ForEachEnlisted<Camera>([&](Camera& c) { cameras.push_back(&c); });
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](Camera* a, Camera* b) { return a->depth < b->depth; });
    for (size_t i = 0; i < cameras.size(); ++i) {
        Camera& cam = *cameras[i];
        Rect px = cam.PixelRect();
        if (px.width <= 0 || px.height <= 0) continue;
        // A later camera that clears paints its background over what came before, in its rect.
        if (i > 0 && cam.clearBackground) list.AddRect(px, cam.backgroundColor);
        list.PushClip(px);
        DrawCamera(scene, cam, list);
        list.PopClip();
    }
    ui::PaintUi(scene, list, ui::CanvasLayer::Overlay);
}

void SceneRenderer::DrawCamera(Scene& scene, Camera& cam, DrawList& list) {
    const int mask = cam.cullingMask;
    auto seen = [&](const Component& c) { return (mask >> c.GetNode().Layer()) & 1; };

    boxes.clear();
    scene.ForEachEnlisted<MeshRenderer>([&](MeshRenderer& m) {
        if (!seen(m) || m.material.color.a <= 0) return;
        Box b;
        m.WorldCorners(b.corners);
        b.center = m.WorldCenter();
        b.color = m.material.color;
        b.visible = true;
        Vector3 vc = cam.WorldToScreenPoint(b.center);
        b.depth = vc.z;
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (const Vector3& c : b.corners) {
            Vector3 s = cam.WorldToScreenPoint(c);
            // Boxes reaching behind the near plane are left out rather than drawn inside out.
            if (s.z < cam.nearClipPlane || s.z > cam.farClipPlane) b.visible = false;
            x0 = std::min(x0, s.x), y0 = std::min(y0, s.y), x1 = std::max(x1, s.x), y1 = std::max(y1, s.y);
        }
        b.screenBounds = {x0, y0, x1 - x0, y1 - y0};
        for (int f = 0; f < 6; ++f)
            b.planes[f] = FacePlane(b.corners, b.center, f);
        if (b.visible) boxes.push_back(b);
    });
    DrawBoxes(cam, list);

    // Sprites: by sorting order, then far to near.
    struct SpriteItem {
        SpriteRenderer* sprite;
        float depth;
    };
    std::vector<SpriteItem> sprites;
    scene.ForEachEnlisted<SpriteRenderer>([&](SpriteRenderer& s) {
        if (seen(s)) sprites.push_back({&s, cam.WorldToScreenPoint(s.GetNode().Position()).z});
    });
    std::stable_sort(sprites.begin(), sprites.end(), [](const SpriteItem& a, const SpriteItem& b) {
        if (a.sprite->sortingOrder != b.sprite->sortingOrder)
            return a.sprite->sortingOrder < b.sprite->sortingOrder;
        return a.depth > b.depth;
    });
    for (const SpriteItem& item : sprites) {
        SpriteRenderer& s = *item.sprite;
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
            Vector3 p = cam.WorldToScreenPoint(w[k]);
            if (p.z < cam.nearClipPlane) ok = false;
            // uvRect is bottom-up like the sprite; the draw list's uv is top-down.
            v[k] = {{p.x, p.y}, s.color, {uvs[k].x, 1.0f - uvs[k].y}};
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
    const float pixelsPerUnitAtDepth1 =
        cam.PixelRect().height / (2 * std::tan(cam.fieldOfView * Deg2Rad / 2));
    for (LineRenderer* l : lines) {
        const int n = l->PositionCount();
        const int segments = l->loop ? n : n - 1;
        for (int i = 0; i < segments; ++i) {
            float t0 = float(i) / segments, t1 = float(i + 1) / segments;
            Vector3 a = cam.WorldToScreenPoint(l->WorldPosition(i));
            Vector3 b = cam.WorldToScreenPoint(l->WorldPosition((i + 1) % n));
            if (a.z < cam.nearClipPlane || b.z < cam.nearClipPlane) continue;
            auto pixels = [&](float width, float z) {
                if (cam.orthographic) return width * cam.PixelRect().height / (2 * cam.orthographicSize);
                return width * pixelsPerUnitAtDepth1 / z;
            };
            float wa = pixels(l->startWidth + (l->endWidth - l->startWidth) * t0, a.z);
            float wb = pixels(l->startWidth + (l->endWidth - l->startWidth) * t1, b.z);
            Color ca = Color::Lerp(l->startColor, l->endColor, t0),
                  cb = Color::Lerp(l->startColor, l->endColor, t1);
            Vector2 pa{a.x, a.y}, pb{b.x, b.y};
            Vector2 d = (pb - pa).Normalized();
            if (d == Vector2{}) continue;
            Vector2 nrm{-d.y, d.x};
            list.AddQuad(pa - nrm * (wa / 2), pb - nrm * (wb / 2), pb + nrm * (wb / 2), pa + nrm * (wa / 2),
                         ca, cb, cb, ca);
        }
    }
}

std::vector<size_t> SceneRenderer::PaintOrder(const Camera& cam) {
    const size_t n = boxes.size();
    const Vector3 eye = cam.GetNode().Position();
    // Edges far -> near between boxes that overlap on screen.
    std::vector<std::vector<size_t>> nearer(n);
    std::vector<int> blockers(n, 0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            if (!Overlap(boxes[i].screenBounds, boxes[j].screenBounds)) continue;
            int o = SeparatedOrder(boxes[i].corners, boxes[i].planes, boxes[j].corners, boxes[j].planes, eye);
            if (o == 0) o = boxes[i].depth < boxes[j].depth ? 1 : -1;
            size_t farBox = o > 0 ? j : i, nearBox = o > 0 ? i : j;
            nearer[farBox].push_back(nearBox);
            ++blockers[nearBox];
        }
    // Far first among the boxes nothing hides; a cycle (interlocking boxes) is broken at
    // the farthest box left.
    std::vector<size_t> order;
    order.reserve(n);
    std::vector<bool> done(n, false);
    while (order.size() < n) {
        size_t pick = n;
        for (size_t i = 0; i < n; ++i)
            if (!done[i] && blockers[i] == 0 && (pick == n || boxes[i].depth > boxes[pick].depth)) pick = i;
        if (pick == n)
            for (size_t i = 0; i < n; ++i)
                if (!done[i] && (pick == n || boxes[i].depth > boxes[pick].depth)) pick = i;
        done[pick] = true;
        order.push_back(pick);
        for (size_t k : nearer[pick])
            --blockers[k];
    }
    return order;
}

void SceneRenderer::DrawBoxes(Camera& cam, DrawList& list) {
    const Vector3 eye = cam.GetNode().Position();
    const Vector3 light = lightDirection.Normalized();
    for (size_t i : PaintOrder(cam)) {
        const Box& b = boxes[i];
        for (int f = 0; f < 6; ++f) {
            const Plane& pl = b.planes[f];
            // Back faces: the eye is behind the face's plane.
            if (cam.orthographic) {
                if (Vector3::Dot(pl.normal, cam.GetNode().Forward()) >= 0) continue;
            } else if (Vector3::Dot(pl.normal, eye) <= pl.d) {
                continue;
            }
            Color c = Shade(b.color, pl.normal, light, ambient);
            Vector2 p[4];
            for (int k = 0; k < 4; ++k) {
                Vector3 s = cam.WorldToScreenPoint(b.corners[Faces[f][k]]);
                p[k] = {s.x, s.y};
            }
            list.AddQuad(p[0], p[1], p[2], p[3], c);
            // A soft one-pixel rim over the face's edges: triangles are painted without
            // anti-aliasing, and the long edges of keys would otherwise show steps.
            const Color rim = c.WithAlpha(c.a * 0.5f);
            for (int k = 0; k < 4; ++k)
                list.AddLine(p[k], p[(k + 1) % 4], 1.0f, rim);
            ++facesPainted;
        }
    }
}

} // namespace engine::render
