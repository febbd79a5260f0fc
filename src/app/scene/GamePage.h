#pragma once

#include "engine/Component.h"
#include "screens/Page.h"

namespace engine {
class Node;
}

namespace navaz {

class ValueResources;

// Behaviour of the "Game" page node: opening it fades the intro music out, and once the
// keyboard is ready the accompaniment clips are decoded in the background, so the first
// rhythm, chord or pad the player picks starts without a decode.
class GamePage : public engine::Component, public IOnOpendPage {
  public:
    ValueResources* catalogue = nullptr;
    bool preloaded = false;

    void OnOpendPage() override;
    void Update() override;
};

} // namespace navaz
