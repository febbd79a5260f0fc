#include "engine/ui/CanvasGroup.h"

#include "engine/Node.h"

namespace engine::ui {

float CanvasGroup::EffectiveAlpha(const Node& node) {
    float a = 1.0f;
    for (const Node* n = &node; n; n = n->Parent())
        for (CanvasGroup* g : n->GetComponents<CanvasGroup>())
            if (g->Enabled()) a *= Clamp01(g->alpha);
    return a;
}

bool CanvasGroup::EffectiveInteractable(const Node& node) {
    for (const Node* n = &node; n; n = n->Parent())
        for (CanvasGroup* g : n->GetComponents<CanvasGroup>())
            if (g->Enabled() && !g->interactable) return false;
    return true;
}

bool CanvasGroup::EffectiveBlocksRaycasts(const Node& node) {
    for (const Node* n = &node; n; n = n->Parent())
        for (CanvasGroup* g : n->GetComponents<CanvasGroup>())
            if (g->Enabled() && !g->blocksRaycasts) return false;
    return true;
}

}  // namespace engine::ui
