#pragma once
// The player's coins on a pill, kept current through the progression's coin event; unlimited
// coins read as the infinity sign. Main thread only.
#include "engine/Component.h"
#include "engine/Event.h"

namespace engine::ui {
class Text;
}

namespace navaz {

class CoinCounter : public engine::Component {
  public:
    engine::ui::Text* text = nullptr;

    void OnEnable() override;
    void OnDisable() override;
    void Refresh();

  private:
    engine::ListenerId listener = 0;
};

} // namespace navaz
