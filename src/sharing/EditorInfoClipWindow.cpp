/*
 * Runs the remove, editor's choice and rename actions on one song row. showDialog stores the row
 * and sets up the controls; each action then asks through a dialog, builds its request from the
 * answer and passes it to Send, which runs the call and reports success.
 */
#include "sharing/EditorInfoClipWindow.h"

#include "engine/Node.h"
#include "online/ApiAnswer.h"
#include "online/OrgNetworkManager.h"
#include "screens/FText.h"
#include "screens/InputTextWindow.h"
#include "screens/LoadingSystem.h"
#include "screens/ToastSystem.h"
#include "screens/YesNoWindow.h"
#include "sharing/UI_ClipRow.h"

namespace navaz {

void EditorInfoClipWindow::OnCreate() {
    Window::OnCreate();
    instance = this;
}

void EditorInfoClipWindow::OnDestroy() {
    if (instance == this) instance = nullptr;
}

// Without a window or a row nothing changes. The editor controls are switched on every showing, in
// both directions, so they follow the current state rather than the previous showing.
void EditorInfoClipWindow::showDialog(std::shared_ptr<OnlinePage::ClipRowData> row) {
    EditorInfoClipWindow* w = instance;
    if (!w || !row) return;
    const bool editor = OrgNetworkManager::m();
    for (engine::Node* node : w->_mObjects)
        if (node) node->SetActive(editor);
    w->clip = std::move(row);
    if (w->titleText) w->titleText->text("«" + w->title() + "»");
    w->Show();
}

std::string EditorInfoClipWindow::title() const {
    return clip ? UI_ClipRow::title(clip->onlineData) : std::string(UI_ClipRow::noName);
}

int64_t EditorInfoClipWindow::clipId() const {
    return clip ? UI_ClipRow::clipId(clip->onlineData) : 0;
}

// onDone is called without a check, so it must not be empty.
void EditorInfoClipWindow::Send(ApiRequest request, std::function<void()> onDone) {
    // A failure shows only the call's own toast; the window stays open.
    engine::Routine call = OrgNetworkManager::IECallApi(
        std::move(request), [onDone = std::move(onDone)](const nlohmann::json&) { onDone(); }, {}, true, true,
        true, -1);
    if (LoadingSystem::p)
        LoadingSystem::p->Loading(std::move(call), {}, false);
    else
        StartRoutine(std::move(call));
}

void EditorInfoClipWindow::Remove() {
    if (!clip) return;
    // The dialog answers later, when clip may already point to another song. This copy keeps the
    // row alive and makes the request act on the song named in the question.
    std::shared_ptr<OnlinePage::ClipRowData> row = clip;
    // The removal's toast names the stored title, even when it is blank.
    const std::string stored = ApiAnswer::Text(row->onlineData, "title");
    YesNoWindow::showDialog(
        "آیا مطمئن به حذف موسیقی '" + title() + "' هستید ؟",
        [this, row, stored] {
            ApiRequest request("RemoveSong");
            request.Add("clipId", UI_ClipRow::clipId(row->onlineData));
            Send(std::move(request), [this, row, stored] {
                // Delete takes the row out of the online page's list and refreshes the list view.
                row->Delete();
                ToastSystem::Toast("موسیقی " + stored + " حذف شد.", 3);
                // The window may have been given another song while the call was running; it
                // closes only if it still shows the removed one.
                if (clip == row) Close();
            });
        },
        {}, false);
}

void EditorInfoClipWindow::EditorChoice() {
    if (!clip) return;
    std::shared_ptr<OnlinePage::ClipRowData> row = clip;
    // Captured now so that the success toast names the same song as the question, whatever the
    // window shows by then.
    const std::string shown = title();
    YesNoWindow::showDialog(
        "آیا مطمئن به منتخب شدن  '" + shown + "' هستید ؟",
        [this, row, shown] {
            ApiRequest request("SetEditorChoiceSong");
            request.Add("clipId", UI_ClipRow::clipId(row->onlineData));
            Send(std::move(request), [shown] { ToastSystem::Toast("موسیقی " + shown + " منتخب شد.", 3); });
        },
        {}, false);
}

void EditorInfoClipWindow::ChangeTitle() {
    if (!clip) return;
    std::shared_ptr<OnlinePage::ClipRowData> row = clip;
    // Serves both as the text the input dialog starts with and as the name in the toast, which
    // tells the player which song was renamed.
    const std::string old = title();
    InputTextWindow::showDialog("تغییر نام موسیقی", old, [this, row, old](const std::string& newTitle) {
        ApiRequest request("ChangeSongTitle");
        request.Add("clipId", UI_ClipRow::clipId(row->onlineData)).Add("title", newTitle);
        Send(std::move(request), [old] { ToastSystem::Toast("نام موسیقی " + old + ".تغییر یافت.", 3); });
    });
}

} // namespace navaz
