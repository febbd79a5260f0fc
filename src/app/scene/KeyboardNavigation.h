#pragma once

#include "engine/Component.h"

#include <functional>

namespace engine::ui {
class Scrollbar;
}

namespace navaz {

class KeyboardTouchManager;
class OrgManager;

// On the Game page: the mouse wheel and the left and right arrow keys scroll the keyboard by an
// octave (through its scroll bar, which follows), and Page Up / Page Down move the two
// computer-key rows an octave up or down. Not while a window is in front (a text field owns
// the arrows).
class KeyboardNavigation : public engine::Component {
  public:
    OrgManager* manager = nullptr;
    KeyboardTouchManager* touch = nullptr;
    engine::ui::Scrollbar* scrollbar = nullptr;
    std::function<bool()> listening;

    // One notch of a mouse wheel, in the canvas pixels the window reports.
    static constexpr float NotchPixels = 60;

    void Update() override;
    // Scrolls so the leftmost C in view moves by whole octaves (+1: higher notes).
    void ScrollOctaves(int octaves);

  private:
    float wheel = 0; // scrolled towards the next notch
};

} // namespace navaz
