#pragma once
// One line of text entry. OK appears only once the entry holds at least 2 characters.
#include <functional>
#include <string>

#include "screens/Window.h"

namespace engine::ui {
class Button;
class InputField;
} // namespace engine::ui

namespace navaz {

class FText;

class InputTextWindow : public Window {
  public:
    static inline InputTextWindow* instance = nullptr;

    FText* placeHolder = nullptr;
    FText* placeHolder2 = nullptr;
    FText* title = nullptr;
    std::function<void(const std::string&)> onOk;
    std::function<void()> onCancell;
    engine::ui::InputField* inputName = nullptr;
    engine::ui::Button* okButton = nullptr;

    void OnCreate() override;
    void OnDestroy() override;

    static void showDialog(const std::string& title, const std::string& placeHolder,
                           std::function<void(const std::string&)> onOk,
                           std::function<void()> onCancell = {});
    void Ok();
    void Cancel();
    void OnChangeValue();

    // Characters, not bytes: two Persian letters are four bytes of UTF-8.
    static size_t CharacterCount(const std::string& utf8);
};

} // namespace navaz
