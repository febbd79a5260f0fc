#pragma once

#include "engine/Component.h"
#include "engine/Routine.h"

namespace engine {
class Node;
}

namespace navaz {

// Decides how the player reaches the instrument once every builder has run: in developer
// mode the app opens on it, and until a main menu exists the first page's button leads
// straight to it.
class GameStarter : public engine::Component {
  public:
    engine::Node* pages = nullptr;
    bool devMode = false;

    void Start() override;

  private:
    // A frame later: the menu gathers its pages in its own first frame.
    engine::Routine OpenWhenMenuIsUp();
};

} // namespace navaz
