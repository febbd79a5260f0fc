#pragma once
// Beside an input field: shows the shaped form of what is typed, since the field itself holds
// the raw letters. Main thread only.
#include "engine/Component.h"

namespace engine::ui {
class InputField;
class Text;
} // namespace engine::ui

namespace navaz {

class FAInputText : public engine::Component {
  public:
    engine::ui::Text* fixdText = nullptr;
    engine::ui::InputField* iF = nullptr;

    void Start() override;
    void Fix();
};

} // namespace navaz
