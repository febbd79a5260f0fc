#pragma once
// A count on a small badge, hidden at 0. Main thread only.
#include "engine/Component.h"

namespace engine {
class Node;
}
namespace engine::ui {
class Text;
}

namespace navaz {

class UIBadge : public engine::Component {
  public:
    engine::Node* rootView = nullptr;
    engine::ui::Text* text = nullptr;

    void Set(int count);
};

} // namespace navaz
