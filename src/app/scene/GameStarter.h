#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Routine.h"

namespace engine {
class Node;
}

namespace navaz {

// Once every builder has run: the first page's button leads to the main menu, and a page asked
// for on the command line (--page NAME) opens once the menu has gathered its pages.
class GameStarter : public engine::Component {
  public:
    engine::Node* pages = nullptr;
    std::string startPage;

    void Start() override;

  private:
    // A frame later: the menu gathers its pages and opens the first one in its own first frame.
    engine::Routine OpenWhenMenuIsUp();
};

} // namespace navaz
