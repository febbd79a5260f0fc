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
// rhythm, chord or pad the player picks starts without a decode. The back key, with no window
// open, is the play screen's back action: the accompaniment stops and the main menu opens (the
// first page while there is no main menu).
class GamePage : public engine::Component, public IOnOpendPage {
  public:
    ValueResources* catalogue = nullptr;
    bool preloaded = false;

    void OnOpendPage() override;
    void Update() override;

  private:
    void Preload();
    void Back();
};

} // namespace navaz
