#pragma once

#include "engine/Component.h"

#include <string>
#include <vector>

namespace engine {
class Node;
namespace ui {
class Text;
}
} // namespace engine

namespace navaz {

class KeyboardTouchManager;
class OrgManager;

// Labels on the keys, so a player always knows where they are: the note's Persian name
// (دو ر می فا سل لا سی, ♯ on the black keys) with its octave in Persian digits (C4 is middle C)
// near each key's front, and the computer key that plays it on the keys the two desktop rows
// reach, following the scroll and Page Up / Page Down. Both are switched in the settings.
// Plain UI text placed each frame where the keyboard camera shows the key's top (tilting with
// it), under the Game page's controls; off-screen labels are hidden.
class KeyLabels : public engine::Component {
  public:
    OrgManager* manager = nullptr;
    KeyboardTouchManager* touch = nullptr;
    engine::Node* layer = nullptr; // parent of the texts

    // Raw Persian: the name, "♯" for a black key, and the octave in Persian digits.
    static std::string NoteName(int keyId);
    static std::string KeyLetter(char key);

    void Start() override;
    void LateUpdate() override;

  private:
    struct Label {
        int keyId;
        engine::ui::Text* name = nullptr;
        engine::ui::Text* letter = nullptr;
    };
    std::vector<Label> labels;
};

} // namespace navaz
