#pragma once
// A pointing hand that taps or sweeps, following a target node. Main thread only.
#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {
class Node;
}

namespace navaz {

class HandTutorial : public engine::Component {
  public:
    enum class Type { Tap = 0, LeftToRight = 1 };

    Type type = Type::Tap;
    engine::Node* target = nullptr;
    engine::Vector3 offsetTarget;

    void Start() override;
    void LateUpdate() override;
};

} // namespace navaz
