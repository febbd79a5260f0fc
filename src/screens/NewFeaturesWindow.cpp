/*
 * Keeps a pointer to the live window for showDialog, which does nothing when there is none.
 */
#include "screens/NewFeaturesWindow.h"

namespace navaz {

void NewFeaturesWindow::OnCreate() {
    Window::OnCreate();
    instance = this;
}

void NewFeaturesWindow::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void NewFeaturesWindow::showDialog() {
    if (instance) instance->Show();
}

} // namespace navaz
