/*
 * Draws a page's background from back to front: gradient, glow, star lattice, then darker bands at
 * the top and bottom. Paint runs for each frame but calls Draw only when something the picture
 * depends on has changed; otherwise it appends the kept draw list again. The distance from the
 * focus sets how strong each star is, so the glow and the calm area share one centre.
 */
#include "app/scene/Backdrop.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"

namespace navaz {
namespace {

using engine::Color;
using engine::Vector2;

// Eases from 0 at `a` to 1 at `b`, flat beyond both; `a` and `b` must differ. With 0.18 and 0.75,
// x = 0.465 gives t = 0.5 and the result 0.5.
float SmoothStep(float a, float b, float x) {
    float t = engine::Clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}

Color Faded(Color c, float k) {
    return c.WithAlpha(c.a * k);
}

} // namespace

void Backdrop::Paint(engine::ui::PaintContext& ctx) {
    engine::ui::RectTransform* rt = Rect();
    if (!rt) return;
    const engine::Rect r = rt->CanvasRect();
    const float a = ctx.alpha * color.a;
    // Look holds all that Draw reads. A new field that changes the picture must go in here too, or
    // the old drawing stays on screen.
    const Look look{r, a, top, bottom, glow, lineColor, starFill, focus, glowRadius, cellSize};
    if (!(look == drawn)) {
        cache.Clear();
        Draw(cache, r, a);
        drawn = look;
    }
    ctx.list.Append(cache);
}

void Backdrop::Draw(engine::render::DrawList& list, const engine::Rect& r, float a) {
    list.AddQuad({r.x, r.y}, {r.XMax(), r.y}, {r.XMax(), r.YMax()}, {r.x, r.YMax()}, Faded(bottom, a),
                 Faded(bottom, a), Faded(top, a), Faded(top, a));

    const Vector2 centre{r.x + r.width * focus.x, r.y + r.height * focus.y};
    // Glow: a fan whose rim is transparent.
    {
        const int segments = 64;
        std::vector<engine::render::DrawVertex> v;
        std::vector<uint32_t> idx;
        v.push_back({centre, Faded(glow, a), {}});
        // Vertex 0 is the centre and 1 to 64 the rim; the modulo closes the fan, so i = 63 gives
        // the triangle 0, 64, 1.
        for (int i = 0; i < segments; ++i) {
            float t = 2 * engine::Pi * i / segments;
            // Wider than tall, like light falling on a wall.
            v.push_back({centre + Vector2{std::cos(t) * glowRadius * 1.5f, std::sin(t) * glowRadius},
                         glow.WithAlpha(0),
                         {}});
            idx.insert(idx.end(), {0u, uint32_t(1 + i), uint32_t(1 + (i + 1) % segments)});
        }
        list.AddTriangles(v.data(), v.size(), idx.data(), idx.size());
    }

    // Star-and-cross lattice: eight-pointed stars whose points meet, leaving crosses between.
    const float s = cellSize;
    const float outer = s * 0.5f;
    // The radius at which the sides of two squares, turned 45 degrees to each other, cross: about
    // 0.765 of the outer one. A cell of 92 gives 46 and 35.2.
    const float inner = outer * std::cos(engine::Pi / 4) / std::cos(engine::Pi / 8);
    const float maxDistance = std::hypot(r.width, r.height) * 0.5f;
    for (float y = r.y - s; y <= r.YMax() + s; y += s) {
        for (float x = r.x - s; x <= r.XMax() + s; x += s) {
            // Offset rows by half a cell so the lattice reads as tiles, not a grid.
            const Vector2 c{x + (static_cast<int>(std::lround((y - r.y) / s)) % 2 ? s / 2 : 0), y};
            float d = Vector2::Distance(c, centre) / maxDistance;
            float k = a * SmoothStep(0.18f, 0.75f, d);
            // Stars nearer to the focus than 0.18 of the half diagonal get k = 0 and cost no
            // vertices.
            if (k <= 0.01f) continue;
            Vector2 pts[16];
            for (int i = 0; i < 16; ++i) {
                float ang = engine::Pi / 8 * i;
                float rad = i % 2 == 0 ? outer : inner;
                pts[i] = c + Vector2{std::cos(ang), std::sin(ang)} * rad * 0.96f;
            }
            std::vector<engine::render::DrawVertex> v;
            std::vector<uint32_t> idx;
            v.push_back({c, Faded(starFill, k), {}});
            for (int i = 0; i < 16; ++i) {
                v.push_back({pts[i], Faded(starFill, k * 0.4f), {}});
                idx.insert(idx.end(), {0u, uint32_t(1 + i), uint32_t(1 + (i + 1) % 16)});
            }
            list.AddTriangles(v.data(), v.size(), idx.data(), idx.size());
            for (int i = 0; i < 16; ++i)
                list.AddLine(pts[i], pts[(i + 1) % 16], 1.4f, Faded(lineColor, k));
            // A small rosette in the heart of each star.
            list.AddCircle(c, s * 0.05f, Faded(lineColor, k * 1.2f), 12);
        }
    }
    // Darker corners pull the eye to the centre.
    const Color edge{0, 0, 0, 0.28f * a}, clear{0, 0, 0, 0};
    const float band = r.height * 0.22f;
    list.AddQuad({r.x, r.y}, {r.XMax(), r.y}, {r.XMax(), r.y + band}, {r.x, r.y + band}, edge, edge, clear,
                 clear);
    list.AddQuad({r.x, r.YMax() - band}, {r.XMax(), r.YMax() - band}, {r.XMax(), r.YMax()}, {r.x, r.YMax()},
                 clear, clear, edge, edge);
}

engine::Node& AddPageBackground(engine::Node& page, engine::Vector2 focus) {
    engine::Node& background = engine::ui::CreateUiNode(page.GetScene(), "Background", &page);
    engine::ui::RectOf(background).Stretch();
    // Backdrop turns its own raycastTarget off, so the clear Image on the same node is what
    // catches touches.
    background.AddComponent<Backdrop>().focus = focus;
    background.AddComponent<engine::ui::Image>().color = engine::Color::Clear();
    return background;
}

} // namespace navaz
