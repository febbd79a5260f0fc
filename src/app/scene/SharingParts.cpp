/*
 * Draws the rating face and keeps two pieces of the song pages in step with data that others
 * change. Nothing calls these components when that data changes: their LateUpdate looks at it each
 * frame, compares it with what was last shown and touches the nodes on a difference. The face
 * keeps no state of its own and is drawn afresh from the animator's value at each Paint.
 */
#include "app/scene/SharingParts.h"

#include <algorithm>
#include <cmath>

#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "screens/LoadingSystem.h"
#include "screens/Palette.h"
#include "sharing/OnlinePage.h"

namespace navaz {

namespace pal = palette;
using engine::Color;
using engine::Vector2;

// Shapes are laid from back to front: shadow, disc, eyes and brows, cheeks, mouth. Sizes are
// shares of the radius, so the face scales with its rectangle, and y grows upwards. Without an
// animator p is 0.5, a neutral face. Of `color` just the alpha counts.
void EmojiFace::Paint(engine::ui::PaintContext& ctx) {
    engine::ui::RectTransform* rt = Rect();
    if (!rt) return;
    const engine::Rect r = rt->CanvasRect();
    const Vector2 c = r.Center();
    const float radius = std::min(r.width, r.height) / 2;
    const float p = animator ? std::clamp(animator->GetFloat("p1"), 0.f, 1.f) : 0.5f;
    const float k = p * 2 - 1; // -1 frowns, 1 smiles
    const float a = ctx.alpha * color.a;
    const Color ink = pal::TextOnLight.WithAlpha(a);
    ctx.list.AddCircle({c.x, c.y - radius * 0.04f}, radius, Color{0, 0, 0, 0.25f * a});
    // From a cool grey-lapis when disliked to saffron when liked.
    const Color cold = pal::IvoryMuted, warm = pal::Saffron;
    const float w = (k + 1) / 2;
    ctx.list.AddCircle(c, radius * 0.96f,
                       Color{cold.r + (warm.r - cold.r) * w, cold.g + (warm.g - cold.g) * w,
                             cold.b + (warm.b - cold.b) * w, a});
    // `side` mirrors the x offsets, so one set of numbers draws both halves.
    for (float side : {-1.f, 1.f}) {
        const Vector2 eye{c.x + side * radius * 0.34f, c.y + radius * 0.16f};
        ctx.list.AddCircle(eye, radius * 0.1f, ink);
        // Brows: raised at the inner end when sad, level when happy.
        const float inner = radius * (0.42f + 0.12f * std::max(0.f, -k));
        const float outer = radius * 0.40f;
        ctx.list.AddLine({eye.x - side * radius * 0.14f, c.y + inner},
                         {eye.x + side * radius * 0.16f, c.y + outer}, radius * 0.06f, ink);
        // The cheeks fade in from nothing at k = 0.4, which is p1 = 0.7, so they don't pop up: at
        // k = 0.7 they have half their full 0.35 opacity.
        if (k > 0.4f)
            ctx.list.AddCircle({c.x + side * radius * 0.56f, c.y - radius * 0.16f}, radius * 0.12f,
                               pal::Pomegranate.WithAlpha(0.35f * a * (k - 0.4f) / 0.6f));
    }
    // The mouth: a bow whose middle sinks for a smile and rises for a frown.
    constexpr int steps = 12;
    Vector2 previous{};
    for (int i = 0; i <= steps; ++i) {
        const float t = float(i) / steps;
        const float x = c.x + (t - 0.5f) * radius * 0.9f;
        // A parabola: 0 at both corners, 1 in the middle. With a radius of 100 the corners stay 36
        // below the centre, while the middle goes to 56 for a full smile, 16 for a full frown and
        // 36, a straight line, at k = 0.
        const float bow = 1 - (2 * t - 1) * (2 * t - 1);
        const Vector2 point{x, c.y - radius * 0.36f - k * radius * 0.2f * bow};
        if (i > 0) ctx.list.AddLine(previous, point, radius * 0.08f, ink);
        previous = point;
    }
}

std::optional<engine::Rect> EmojiFace::PaintBounds() const {
    engine::ui::RectTransform* rt = Rect();
    if (!rt) return std::nullopt;
    const engine::Rect r = rt->CanvasRect();
    // The shadow reaches 0.04 of the radius below the disc, so the 8 units under the rectangle
    // hold it up to a radius of 200. The other sides get 4.
    return engine::Rect{r.x - 4, r.y - 8, r.width + 8, r.height + 12};
}

void OnlinePageLook::LateUpdate() {
    if (!page) return;
    // `shownType` starts as "-", so the first pass paints the buttons even while the page's type
    // is still empty. A category added later keeps its own colours until the type changes.
    if (page->type != shownType) {
        shownType = page->type;
        for (Category& c : categories) {
            const bool chosen = c.type == shownType;
            if (c.face) c.face->color = chosen ? pal::Saffron : pal::PanelRaised;
            if (c.label) c.label->color = chosen ? pal::TextOnLight : pal::Ivory;
            if (c.icon) c.icon->color = chosen ? pal::TextOnLight : pal::Turquoise;
        }
    }
    const bool loading = LoadingSystem::p && LoadingSystem::p->Shown();
    const bool more = page->hasMorePages && !page->rows.empty();
    if (nextPage && nextPage->ActiveSelf() != more) nextPage->SetActive(more);
    // An empty list counts as empty only once a type is chosen and loading is over; otherwise the
    // hint would flash up before the rows arrive.
    const bool empty = page->rows.empty() && !loading && !page->type.empty();
    if (emptyHint && emptyHint->ActiveSelf() != empty) emptyHint->SetActive(empty);
}

void SlotStrip::LateUpdate() {
    engine::Node& node = GetNode();
    shown.clear();
    for (int i = 0; i < node.ChildCount(); ++i)
        if (engine::Node* child = node.GetChild(i); child->ActiveSelf() && !child->IsDestroyed())
            shown.push_back(child);
    // Slots made again for the next opening are other nodes, even when as many.
    if (shown == laidOut) return;
    // These pointers are compared, never followed, so nodes destroyed since then do no harm here.
    // A later change of `slotWidth` or `spacing` takes effect only when the set or order of slots
    // changes.
    laidOut = shown;
    for (size_t i = 0; i < shown.size(); ++i)
        if (auto* r = engine::ui::RectTransform::Of(*shown[i]))
            r->Place({0, 0.5f}, r->sizeDelta, {spacing + float(i) * (slotWidth + spacing), 0}, {0, 0.5f});
    // With the defaults, slots start at 16, 182 and 348, and three of them make the strip 16 + 3 *
    // 166 = 514 wide, with a gap at both ends. Slots keep their own size, so theirs should match
    // `slotWidth`.
    if (auto* r = engine::ui::RectTransform::Of(node))
        r->sizeDelta.x = spacing + float(shown.size()) * (slotWidth + spacing);
}

} // namespace navaz
