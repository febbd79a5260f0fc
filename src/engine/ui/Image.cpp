/*
 * Paints a sprite or a flat shape into the draw list, whole or partly filled. Paint adds the
 * shadow first, then picks a ready-made shape or builds triangles from FillPolygon, which holds
 * the geometry of all partial fills. PaintBounds reports the rectangle enlarged by the shadow's
 * reach.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/RectTransform.h"

namespace engine::ui {
namespace {

// Where a ray from the centre at `angle` (radians, 0 = +x, counter-clockwise) leaves the rect.
Vector2 EdgePoint(const engine::Rect& r, float angle) {
    Vector2 c = r.Center();
    Vector2 d{std::cos(angle), std::sin(angle)};
    // Distances along the ray to the vertical and the horizontal sides; the nearer one is where it
    // leaves. In a 200 by 100 rect at 45 degrees they are about 141 and 71, so the point is 50
    // right and 50 up from the centre. A ray parallel to a side gets a huge distance instead of a
    // division by zero.
    float tx = std::fabs(d.x) > 1e-6f ? (r.width / 2) / std::fabs(d.x) : 1e30f;
    float ty = std::fabs(d.y) > 1e-6f ? (r.height / 2) / std::fabs(d.y) : 1e30f;
    return c + d * std::min(tx, ty);
}

} // namespace

std::vector<Vector2> Image::FillPolygon(const engine::Rect& r) const {
    const float amount = Clamp01(fillAmount);
    if (type == Type::Simple || amount >= 1.0f)
        return {{r.x, r.y}, {r.XMax(), r.y}, {r.XMax(), r.YMax()}, {r.x, r.YMax()}};
    if (amount <= 0.0f) return {};
    switch (fillMethod) {
    case FillMethod::Horizontal: {
        float w = r.width * amount;
        // Any origin but Right fills from the left. With width 200 and amount 0.25, Right gives a
        // strip 50 wide ending at XMax.
        float x0 = fillOrigin == FillOrigin::Right ? r.XMax() - w : r.x;
        return {{x0, r.y}, {x0 + w, r.y}, {x0 + w, r.YMax()}, {x0, r.YMax()}};
    }
    case FillMethod::Vertical: {
        float h = r.height * amount;
        float y0 = fillOrigin == FillOrigin::Top ? r.YMax() - h : r.y;
        return {{r.x, y0}, {r.XMax(), y0}, {r.XMax(), y0 + h}, {r.x, y0 + h}};
    }
    case FillMethod::Radial360: {
        float start = fillOrigin == FillOrigin::Right  ? 0.0f
                      : fillOrigin == FillOrigin::Top  ? Pi / 2
                      : fillOrigin == FillOrigin::Left ? Pi
                                                       : -Pi / 2;
        // Angles grow counter-clockwise, so a clockwise sweep is negative: from Top with amount
        // 0.25 it runs from Pi / 2 to 0, the upper right quarter.
        float sweep = 2 * Pi * amount * (fillClockwise ? -1.0f : 1.0f);
        // Fan from the centre; enough steps that the corners of the rect are kept.
        const int steps = std::max(4, static_cast<int>(64 * amount));
        std::vector<Vector2> poly{r.Center()};
        for (int i = 0; i <= steps; ++i)
            poly.push_back(EdgePoint(r, start + sweep * i / steps));
        // Restores counter-clockwise order while the centre stays first, where the triangle fan in
        // Paint needs it.
        if (fillClockwise) std::reverse(poly.begin() + 1, poly.end());
        return poly;
    }
    }
    return {};
}

std::optional<engine::Rect> Image::PaintBounds() const {
    RectTransform* rt = Rect();
    if (!rt) return std::nullopt;
    const engine::Rect r = rt->CanvasRect();
    // The shadow reaches out by its spread from its offset place; the rim fades over a pixel.
    const float out =
        (shadowSpread > 0 ? shadowSpread + std::max(std::fabs(shadowOffset.x), std::fabs(shadowOffset.y))
                          : 0) +
        2;
    // One margin serves all sides: spread 10 with offset (0, -4) gives 10 + 4 + 2 = 16.
    return engine::Rect{r.x - out, r.y - out, r.width + 2 * out, r.height + 2 * out};
}

void Image::Paint(PaintContext& ctx) {
    RectTransform* rt = Rect();
    if (!rt) return;
    const engine::Rect r = rt->CanvasRect();
    const Color c = PaintColor(ctx.alpha);
    // Also keeps the texture coordinates below from dividing by zero.
    if (r.width <= 0 || r.height <= 0) return;
    if (shadowSpread > 0 && c.a > 0) {
        // The shadow fades with the element: 0.35 at half opacity becomes 0.175.
        Color s = shadowColor.WithAlpha(shadowColor.a * c.a);
        engine::Rect sr{r.x + shadowOffset.x, r.y + shadowOffset.y, r.width, r.height};
        ctx.list.AddShadow(sr, cornerRadius, shadowSpread, s);
    }
    if (c.a <= 0) return;
    const bool partial = type == Type::Filled && fillAmount < 1.0f;
    if (!sprite.empty()) {
        if (!partial) {
            ctx.list.AddImage(sprite, r, {0, 0, 1, 1}, c);
            return;
        }
        std::vector<Vector2> poly = FillPolygon(r);
        std::vector<render::DrawVertex> v;
        std::vector<uint32_t> idx;
        // Texture coordinates come from the place in the whole rect, so a partial fill uncovers
        // the picture instead of squeezing it. The vertical one is flipped: the rect's bottom edge
        // gets 1.
        for (Vector2 p : poly)
            v.push_back({p, c, {(p.x - r.x) / r.width, 1.0f - (p.y - r.y) / r.height}});
        for (uint32_t i = 1; i + 1 < v.size(); ++i)
            idx.insert(idx.end(), {0u, i, i + 1});
        ctx.list.AddTriangles(v.data(), v.size(), idx.data(), idx.size(), sprite);
        return;
    }
    if (!partial) {
        if (outline > 0)
            ctx.list.AddRoundedRectOutline(r, cornerRadius, outline, c);
        else
            ctx.list.AddRoundedRect(r, cornerRadius, c);
        return;
    }
    // A partly filled flat bar keeps its rounded ends when it fills along one axis.
    if (fillMethod != FillMethod::Radial360) {
        std::vector<Vector2> poly = FillPolygon(r);
        // Nothing filled gives an empty polygon. Otherwise points 0 and 2 are the lower left and
        // upper right corners.
        if (poly.size() == 4) {
            engine::Rect fr{poly[0].x, poly[0].y, poly[2].x - poly[0].x, poly[2].y - poly[0].y};
            // The radius shrinks with a short fill: a 10 by 20 piece of a bar with radius 10 gets
            // 5.
            ctx.list.AddRoundedRect(fr, std::min(cornerRadius, std::min(fr.width, fr.height) / 2), c);
        }
        return;
    }
    std::vector<Vector2> poly = FillPolygon(r);
    std::vector<render::DrawVertex> v;
    std::vector<uint32_t> idx;
    for (Vector2 p : poly)
        v.push_back({p, c, {}});
    // Every triangle shares point 0, the centre, so the fan stays correct for sweeps over half a
    // turn, where the polygon is no longer convex.
    for (uint32_t i = 1; i + 1 < v.size(); ++i)
        idx.insert(idx.end(), {0u, i, i + 1});
    ctx.list.AddTriangles(v.data(), v.size(), idx.data(), idx.size());
}

} // namespace engine::ui
