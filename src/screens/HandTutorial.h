#pragma once
// A pointing hand that taps or sweeps, following a target node. Main thread only.
#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {
class Camera;
class Node;
} // namespace engine

namespace navaz {

class HandTutorial : public engine::Component {
  public:
    enum class Type { Tap = 0, LeftToRight = 1 };

    Type type = Type::Tap;
    engine::Node* target = nullptr;
    // In the target's own space: canvas units for an interface target, world units for a 3D one.
    engine::Vector3 offsetTarget;
    // The camera that shows a 3D target; when unset, the first enabled camera that draws the
    // target's layer.
    engine::Camera* targetCamera = nullptr;

    void Start() override;
    void LateUpdate() override;

  private:
    engine::Camera* CameraOfTarget() const;
};

} // namespace navaz
