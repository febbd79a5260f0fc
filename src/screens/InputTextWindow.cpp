/*
 * Runs a one-line text prompt through a single live window. The static call fills the window and
 * stores both callbacks, edits switch the OK button by length, and either button closes the window
 * before running its own callback.
 */
#include "screens/InputTextWindow.h"

#include "engine/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "screens/FText.h"

namespace navaz {

void InputTextWindow::OnCreate() {
    Window::OnCreate();
    instance = this;
}

void InputTextWindow::OnDestroy() {
    if (instance == this) instance = nullptr;
}

size_t InputTextWindow::CharacterCount(const std::string& utf8) {
    size_t n = 0;
    // Skips UTF-8 continuation bytes (10xxxxxx): for D8 B3, D8 & C0 is C0 and counts, B3 & C0 is
    // 80 and does not.
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

void InputTextWindow::showDialog(const std::string& titleText, const std::string& current,
                                 std::function<void(const std::string&)> ok, std::function<void()> cancel) {
    if (!instance) return;
    InputTextWindow& w = *instance;
    if (w.placeHolder) w.placeHolder->text(current);
    if (w.placeHolder2) w.placeHolder2->text(current);
    if (w.inputName) w.inputName->SetText(current);
    if (w.title) w.title->text(titleText);
    w.onOk = std::move(ok);
    w.onCancell = std::move(cancel);
    w.Show();
    // Comes after SetText and Show, so each request starts without OK, however long the current
    // text is, until OnChangeValue runs again.
    if (w.okButton) w.okButton->GetNode().SetActive(false);
}

void InputTextWindow::OnChangeValue() {
    if (!okButton || !inputName) return;
    okButton->GetNode().SetActive(CharacterCount(inputName->GetText()) >= 2);
}

void InputTextWindow::Ok() {
    // One answer per request: a second tap while the window fades out is not another answer.
    if (IsClosing()) return;
    // Taken out before Close, so an action that opens the dialog again can store new callbacks
    // without losing them here.
    auto action = std::move(onOk);
    onOk = nullptr;
    const std::string value = inputName ? inputName->GetText() : "";
    Close();
    if (action) action(value);
}

void InputTextWindow::Cancel() {
    if (IsClosing()) return;
    auto action = std::move(onCancell);
    onCancell = nullptr;
    Close();
    if (action) action();
}

} // namespace navaz
