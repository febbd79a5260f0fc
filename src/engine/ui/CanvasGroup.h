#pragma once
// Alpha, interactivity and pointer blocking for a whole subtree; nested groups multiply.
// A subtree whose alpha is 0 is neither painted nor hit: a faded-out page must not
// swallow touches meant for what lies below it. Main thread only.

#include "engine/Component.h"

namespace engine {
class Node;
}

namespace engine::ui {

class CanvasGroup : public Component {
  public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;

    // The product of the alphas of every enabled group on this node and its ancestors.
    static float EffectiveAlpha(const Node& node);
    static bool EffectiveInteractable(const Node& node);
    static bool EffectiveBlocksRaycasts(const Node& node);
};

} // namespace engine::ui
