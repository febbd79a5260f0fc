#pragma once
// Beside a text element: keeps the raw text and shows its shaped form. Main thread only.
#include <string>

#include "engine/Component.h"

namespace engine::ui {
class Text;
}

namespace navaz {

class FText : public engine::Component {
  public:
    std::string _text;

    const std::string& text() const { return _text; }
    void text(const std::string& value);

  private:
    engine::ui::Text* label = nullptr;
};

} // namespace navaz
