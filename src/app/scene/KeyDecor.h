#pragma once

#include "engine/Component.h"
#include "engine/Material.h"

namespace engine {
class Animator;
class MeshRenderer;
class Node;
} // namespace engine

namespace navaz {

// Shows a key's two animators: the shake wave lifts the key's "spin" node by the pose
// offset of the key's own animator, and the press highlight fades a saffron strip along
// the key's front with the alpha of its "Show" animator.
class KeyDecor : public engine::Component {
  public:
    engine::Animator* shake = nullptr;
    engine::Animator* effect = nullptr;
    engine::Node* spin = nullptr;
    engine::MeshRenderer* glow = nullptr;
    engine::Color glowColor;

    void LateUpdate() override;
};

} // namespace navaz
