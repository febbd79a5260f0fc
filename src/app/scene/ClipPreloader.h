#pragma once

#include "engine/Component.h"

namespace engine {
class Node;
}

namespace navaz {

class ValueResources;

// Once the keyboard is ready the accompaniment clips are decoded in the background, so the
// first rhythm, chord or pad the player picks starts without a decode.
class ClipPreloader : public engine::Component {
  public:
    ValueResources* catalogue = nullptr;
    bool preloaded = false;

    void Update() override;
};

} // namespace navaz
