#pragma once
// One numbered level of the level page: its number and a small number under it, three stars,
// or a lock while the level is closed. Main thread only.
#include "engine/Component.h"

namespace engine {
class Node;
namespace ui {
class Text;
} // namespace ui
} // namespace engine

namespace navaz {

class UI_LevelButton : public engine::Component {
  public:
    engine::ui::Text* numberText = nullptr;
    engine::ui::Text* numberTextSmall = nullptr;
    engine::Node* lockIcon = nullptr;
    engine::Node* star1 = nullptr;
    engine::Node* star2 = nullptr;
    engine::Node* star3 = nullptr;
    int levelNumber = 0;

    // The levels hold no play of their own yet: a tap does nothing.
    void OnTap() {}
    void Lock();
    void UnLock();
    void Refresh();
};

} // namespace navaz
