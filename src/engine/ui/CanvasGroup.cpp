/*
 * Derives a node's inherited group state by walking up to the root on each call, with nothing
 * cached. Alpha multiplies over the enabled groups, while the two flags end the walk at the first
 * false; with no groups the results are 1 and true.
 */
#include "engine/ui/CanvasGroup.h"

#include "engine/Node.h"

namespace engine::ui {
namespace {

// Every enabled group on the node and its ancestors, without building lists: controls ask
// this every frame.
template <class F> void ForEachGroup(const Node& node, F&& f) {
    for (const Node* n = &node; n; n = n->Parent())
        for (int i = 0; i < n->ComponentCount(); ++i)
            if (auto* g = dynamic_cast<CanvasGroup*>(n->GetComponentAt(i));
                g && g->Enabled() && !g->IsDestroyed())
                if (!f(*g)) return;
}

} // namespace

float CanvasGroup::EffectiveAlpha(const Node& node) {
    float a = 1.0f;
    ForEachGroup(node, [&](CanvasGroup& g) {
        // Clamping each factor stops an alpha of 2 from cancelling a 0.5 elsewhere.
        a *= Clamp01(g.alpha);
        return true;
    });
    return a;
}

bool CanvasGroup::EffectiveInteractable(const Node& node) {
    bool result = true;
    // The lambda returns what it assigns.
    ForEachGroup(node, [&](CanvasGroup& g) { return result = g.interactable; });
    return result;
}

bool CanvasGroup::EffectiveBlocksRaycasts(const Node& node) {
    bool result = true;
    ForEachGroup(node, [&](CanvasGroup& g) { return result = g.blocksRaycasts; });
    return result;
}

} // namespace engine::ui
