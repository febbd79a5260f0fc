#include "screens/_5StarsWindow.h"

namespace navaz {

void _5StarsWindow::OnCreate() {
    Window::OnCreate();
    instance = this;
}

void _5StarsWindow::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void _5StarsWindow::showDialog(std::function<void()> yes, std::function<void()> no) {
    if (!instance) return;
    instance->yesAction = std::move(yes);
    instance->noAction = std::move(no);
    instance->Show();
}

void _5StarsWindow::Yes() {
    // One answer per request: a second tap while the window fades out is not another answer.
    if (IsClosing()) return;
    auto action = std::move(yesAction);
    Close();
    if (action) action();
}

void _5StarsWindow::No() {
    if (IsClosing()) return;
    auto action = std::move(noAction);
    Close();
    if (action) action();
}

} // namespace navaz
