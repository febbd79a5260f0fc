/*
 * Opens the free-coin window through its live instance and, on closing, has the main menu update
 * its badge, as offers may have been taken.
 */
#include "rewards/FreeCoinWindow.h"

#include "screens/MainMenuPage.h"

namespace navaz {

void FreeCoinWindow::OnCreate() {
    Window::OnCreate();
    instance = this;
}

void FreeCoinWindow::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void FreeCoinWindow::showDialog() {
    if (instance) instance->Show();
}

void FreeCoinWindow::OnClose() {
    if (mainMenuPage) mainMenuPage->UpdateFreeCoinBadget();
}

} // namespace navaz
