#include "screens/MessageWindow.h"

#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"

namespace navaz {

void MessageWindow::OnCreate() {
    Window::OnCreate();
    instance = this;
}

void MessageWindow::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void MessageWindow::showDialog(const std::string& message, std::function<void()> onAction) {
    if (!instance) return;
    instance->okAction = std::move(onAction);
    if (instance->text) instance->text->text = engine::ui::UiContext::Shape(message);
    instance->Show();
}

void MessageWindow::OK() {
    if (IsClosing()) return; // a second tap while it fades out
    // Closed before the action runs: an action that opens this window again with a new request
    // must find it open afterwards, not closed under it.
    auto action = std::move(okAction);
    okAction = nullptr;
    Close();
    if (action) action();
}

} // namespace navaz
