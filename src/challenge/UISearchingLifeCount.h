#pragma once
// A small lives counter, as lives/maximum. Main thread only.
#include "engine/Component.h"

namespace engine::ui {
class Text;
}

namespace navaz {

class UISearchingLifeCount : public engine::Component {
  public:
    engine::ui::Text* text = nullptr;

    void LifeRefresh();
};

} // namespace navaz
