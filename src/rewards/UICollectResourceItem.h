#pragma once
// One flying icon: from its start point to its counter along the two position curves, with a
// sideways swing, then gone. Main thread only.
#include <functional>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {
class Node;
}

namespace navaz {

class UICollectResource;

class UICollectResourceItem : public engine::Component {
  public:
    float Speed = 1;
    float getMaxTime = 1;
    engine::Vector3 fromPos, toPos;
    engine::Node* fromTrans = nullptr;
    engine::Node* toTrans = nullptr;
    engine::Node* rectTrans = nullptr;
    float angle = 0;
    float radius = 0;
    float t = 0;
    std::function<void()> OnHit;
    UICollectResource* owner = nullptr;

    void Update() override;
    // Puts the icon where it is at progress t.
    void Place();
};

} // namespace navaz
