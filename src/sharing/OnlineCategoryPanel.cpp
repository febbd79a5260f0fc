/*
 * Turns each category button into a GetData call on the online page, with the list's type name, a
 * search text and, for the player's own songs, a profile. The type names must match entries in
 * OnlinePage::PageTypes, where the title and service method are looked up.
 */
#include "sharing/OnlineCategoryPanel.h"

#include "online/OrgNetworkManager.h"
#include "persistence/GameManager.h"
#include "screens/InputTextWindow.h"
#include "screens/ToastSystem.h"
#include "sharing/OnlinePage.h"

namespace navaz {

void OnlineCategoryPanel::GoToMyMusics() {
    if (!onlinePage) return;
    // The id is the signed-in account's, which is how the page recognises its own player's list
    // and adds the songs stored on the device.
    Profile me;
    me.nickname = GameManager::nickName();
    me.id = OrgNetworkManager::accountId();
    onlinePage->GetData("ProfileMusics", "", std::move(me));
}

void OnlineCategoryPanel::GoToNewMusics() {
    if (onlinePage) onlinePage->GetData("NewMusics", "", std::nullopt);
}

void OnlineCategoryPanel::GoToBestAuthors() {
    if (onlinePage) onlinePage->GetData("BestAuthors", "", std::nullopt);
}

void OnlineCategoryPanel::GoToBestOfDay() {
    if (onlinePage) onlinePage->GetData("BestMusicsOfDay", "", std::nullopt);
}

void OnlineCategoryPanel::GoToBestOfWeek() {
    if (onlinePage) onlinePage->GetData("BestMusicsOfWeek", "", std::nullopt);
}

void OnlineCategoryPanel::GoToBestOfMonth() {
    if (onlinePage) onlinePage->GetData("BestMusicsOfMonth", "", std::nullopt);
}

void OnlineCategoryPanel::GoToEditorChoices() {
    if (onlinePage) onlinePage->GetData("EditorChoiceSongs", "", std::nullopt);
}

void OnlineCategoryPanel::GoToSearch() {
    // The pointer is copied so that the dialog's callback does not go through this panel when the
    // text arrives.
    OnlinePage* page = onlinePage;
    InputTextWindow::showDialog("کلمه ی مورد نظر را وارد نمایید", "", [page](const std::string& text) {
        if (page) page->GetData("SearchSongs", text, std::nullopt);
    });
}

void OnlineCategoryPanel::GoToPin() {
    ToastSystem::Toast("به زودی اضافه میشه", 3);
}

} // namespace navaz
