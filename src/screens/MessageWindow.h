#pragma once
// A message with one OK button. A second showDialog replaces the first request.
#include <functional>
#include <string>

#include "screens/Window.h"

namespace engine::ui {
class Text;
}

namespace navaz {

class MessageWindow : public Window {
  public:
    static inline MessageWindow* instance = nullptr;

    engine::ui::Text* text = nullptr;
    std::function<void()> okAction;

    void OnCreate() override;
    void OnDestroy() override;

    static void showDialog(const std::string& text, std::function<void()> onAction = {});
    void OK();
};

} // namespace navaz
