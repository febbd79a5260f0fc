/*
 * Flattens the canvases of a scene into one list of graphics in painting order. CollectUi picks
 * and sorts the canvases, then Walk descends each one, passing alpha, raycast blocking and clip
 * down by value so that siblings do not affect each other.
 */
#include "engine/ui/UiTree.h"

#include <algorithm>

#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {
namespace {

// Disjoint rectangles give a zero size rather than a negative one: spans 0..10 and 20..30 start at
// 20 with width max(0, 10 - 20) = 0.
Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.XMax(), b.XMax()), y1 = std::min(a.YMax(), b.YMax());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Alphas multiply on the way down, so a group at 0.5 inside another at 0.5 gives 0.25. Once a
// group stops blocking raycasts, no descendant can turn it back on.
void Walk(Node& node, float alpha, bool blocks, bool clipped, Rect clip, bool isRoot,
          std::vector<UiItem>& out) {
    if (!node.ActiveInHierarchy()) return;
    // A nested canvas is painted in its own turn.
    if (!isRoot && node.GetComponent<Canvas>()) return;
    for (CanvasGroup* g : node.GetComponents<CanvasGroup>()) {
        if (!g->Enabled()) continue;
        alpha *= Clamp01(g->alpha);
        blocks = blocks && g->blocksRaycasts;
    }
    // An animator's pose fades its subtree as a group's alpha does.
    if (const AnimatorPose* pose = node.DrawPose()) alpha *= Clamp01(pose->alpha);
    // Fully transparent subtrees are skipped: neither painted nor hit.
    if (alpha <= 0) return;
    // Set before the node's own graphics are listed, so a mask clips those as well as its
    // children.
    if (Mask* m = node.GetComponent<Mask>(); m && m->Enabled()) {
        if (RectTransform* rt = RectTransform::Of(node)) {
            Rect r = rt->CanvasRect();
            clip = clipped ? Intersect(clip, r) : r;
            clipped = true;
        }
    }
    for (Graphic* g : node.GetComponents<Graphic>())
        if (g->Enabled()) out.push_back({g, alpha, clipped, clip, blocks});
    for (int i = 0; i < node.ChildCount(); ++i)
        Walk(*node.GetChild(i), alpha, blocks, clipped, clip, false, out);
}

} // namespace

std::vector<UiItem> CollectUi(Scene& scene, CanvasLayer layer) {
    std::vector<Canvas*> canvases = scene.Root().GetComponentsInChildren<Canvas>();
    std::erase_if(canvases, [&](Canvas* c) {
        if (!c->Enabled()) return true;
        if (layer == CanvasLayer::BehindScene) return !c->behindScene;
        if (layer == CanvasLayer::Overlay) return c->behindScene;
        return false;
    });
    // Stable, so canvases with equal sortingOrder keep their tree order.
    std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
        if (a->behindScene != b->behindScene) return a->behindScene;
        return a->sortingOrder < b->sortingOrder;
    });
    std::vector<UiItem> items;
    // Each canvas starts at full alpha with no clip, so a nested one takes neither from the groups
    // and masks around it.
    for (Canvas* c : canvases)
        Walk(c->GetNode(), 1.0f, true, false, {}, true, items);
    return items;
}

} // namespace engine::ui
