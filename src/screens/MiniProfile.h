#pragma once
// The player's strip on the main menu: nickname, level and the XP bar towards the next level,
// kept current through the progression's events. Main thread only.
#include "engine/Component.h"
#include "engine/Event.h"

namespace engine::ui {
class Image;
class Text;
} // namespace engine::ui

namespace navaz {

class MiniProfile : public engine::Component {
  public:
    engine::ui::Text* nickname = nullptr;
    engine::ui::Text* level = nullptr;
    engine::ui::Text* xpText = nullptr;
    engine::ui::Image* xpFill = nullptr;

    void OnEnable() override;
    void OnDisable() override;
    void Refresh();

  private:
    engine::ListenerId xpListener = 0, levelListener = 0;
};

} // namespace navaz
