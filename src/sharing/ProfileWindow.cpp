/*
 * Shows one player's profile and lets its owner change the nickname and the avatar. Opening hides
 * the content root, then a routine fetches the profile, under the loading overlay if there is one;
 * the answer fills the labels, shows the root and is kept in profileData. The edits write to that
 * same copy, which is also what the song list receives when the player moves on to it.
 */
#include "sharing/ProfileWindow.h"

#include "base/ServiceRegistry.h"
#include "engine/Node.h"
#include "online/ApiAnswer.h"
#include "online/OrgNetworkManager.h"
#include "persistence/GameManager.h"
#include "platform/Log.h"
#include "screens/FText.h"
#include "screens/InputTextWindow.h"
#include "screens/LoadingSystem.h"
#include "screens/MenuManager.h"
#include "screens/MessageWindow.h"
#include "screens/Page.h"
#include "screens/ToastSystem.h"
#include "screens/UI_Avatar.h"
#include "sharing/AvatarWindow.h"
#include "sharing/OnlinePage.h"

namespace navaz {

void ProfileWindow::OnCreate() {
    Window::OnCreate();
    instance = this;
}

// The pointer is cleared only if it still names this window, so a newer window that has registered
// itself is left in place.
void ProfileWindow::OnDestroy() {
    if (instance == this) instance = nullptr;
}

// Without a loading overlay the routine runs on this window instead, so the fetch still happens,
// only with nothing shown over it.
void ProfileWindow::RunUnderLoading(engine::Routine routine) {
    if (LoadingSystem::p)
        LoadingSystem::p->Loading(std::move(routine), {}, false);
    else
        StartRoutine(std::move(routine));
}

// The root is hidden until IEProfile has an answer, so the previous player's name and picture are
// not seen while the new ones load.
void ProfileWindow::Open() {
    GameManager::AppVolumeMode_Low();
    if (root) root->SetActive(false);
    Window::Show();
}

void ProfileWindow::ShowMyProfile() {
    // Level 1 gets only the toast and the window stays shut; level 2 and above pass.
    if (GameManager::level() < 2) {
        ToastSystem::Toast("صفحه کاربری در سطح 2 باز میشه", 3);
        return;
    }
    Open();
    RunUnderLoading(IEMyProfile(-1));
    // The label follows the profile shown: after another player's it would still read "songs".
    if (songButtonText) songButtonText->text("موسیقی های من");
}

void ProfileWindow::Show(int64_t account) {
    Open();
    const bool own = account == OrgNetworkManager::accountId();
    // The player's own account passes -1 as the cache time, as ShowMyProfile does; another
    // player's passes 300 seconds.
    RunUnderLoading(IEProfile(account, own ? -1 : otherProfileCacheSeconds));
    if (songButtonText) songButtonText->text(own ? "موسیقی های من" : "موسیقی ها");
}

engine::Routine ProfileWindow::IEMyProfile(float cacheTime) {
    if (!OrgNetworkManager::isLogin()) co_await OrgNetworkManager::IELogin(true);
    // Asked a second time because the login routine also returns when it did not succeed; without
    // a login there is no own account to ask for.
    if (!OrgNetworkManager::isLogin()) {
        Close();
        GameManager::AppVolumeMode_High();
        MessageWindow::showDialog(OnlinePage::noInternetMessage);
        co_return;
    }
    co_await IEProfile(OrgNetworkManager::accountId(), cacheTime);
}

engine::Routine ProfileWindow::IEProfile(int64_t account, float cacheTime) {
    account_id = account;
    if (edit_box_root) edit_box_root->SetActive(account == OrgNetworkManager::accountId());
    ApiRequest request("GetProfile");
    request.Add("accountId", account);
    co_await OrgNetworkManager::IECallApi(
        std::move(request),
        [this](const nlohmann::json& answer) {
            // Read in full before the window is touched, so an answer that throws here changes
            // none of the labels.
            Profile profile =
                Profile::Pars(ApiAnswer::Object(answer, "profile"), Services().Find<platform::Log>());
            if (root) root->SetActive(true);
            if (avatar) {
                // The window shown before for another player starts from the default picture.
                avatar->ShowDefault();
                avatar->Bind(profile.avatar);
            }
            if (nicknameText) nicknameText->text(profile.nickname);
            // Comes last because the move empties the local profile that the lines above read
            // from.
            profileData = std::move(profile);
        },
        [this](const std::string&) {
            Close();
            MessageWindow::showDialog(OnlinePage::noInternetMessage);
        },
        true, true, true, cacheTime);
}

void ProfileWindow::EditNickname() {
    // The dialog starts from the name on screen, or from the locally stored one when no profile
    // has been loaded yet.
    const std::string current = profileData ? profileData->nickname : GameManager::nickName();
    InputTextWindow::showDialog(
        "لطفا نام کاربری خود را وارد نمایید.", current,
        [this](const std::string& nickname) { RunUnderLoading(IESetNickname(nickname)); });
}

// The nickname is taken by value: the dialog's reference may be gone by the time the routine
// resumes.
engine::Routine ProfileWindow::IESetNickname(std::string nickname) {
    ApiRequest request("SetNickname");
    request.Add("nickname", nickname);
    // Callbacks holding more than a pointer are made before the co_await, not inside it (see
    // docs/engine.md: GCC 12 destroys such temporaries twice).
    OrgNetworkManager::OnSucess sent = [this, nickname](const nlohmann::json&) {
        // The stored name, the label and profileData change only once the service has answered
        // with success; a failed call leaves all three as they were.
        GameManager::nickName(nickname);
        if (nicknameText) nicknameText->text(nickname);
        if (profileData) profileData->nickname = nickname;
        ToastSystem::Toast("نام کاربری شما ارسال شد", 3);
        if (const auto& refresh = Services().FindOrDefault<GameManager::Seams>().refreshMiniProfile)
            refresh();
    };
    OrgNetworkManager::OnFailed failed = [](const std::string&) {
        ToastSystem::Toast("برای ثبت نام کاربری نیاز به اینتر نت میباشد", 3);
    };
    co_await OrgNetworkManager::IECallApi(std::move(request), std::move(sent), std::move(failed), true, true,
                                          true, -1);
}

void ProfileWindow::EditAvatar() {
    if (!avatarWindow) return;
    // profileData follows the chosen picture, so that ShowProfileMusics hands the song list the
    // new one.
    avatarWindow->Open([this](const Avatar& chosen) {
        if (avatar) avatar->Bind(chosen);
        if (profileData) profileData->avatar = chosen;
    });
}

void ProfileWindow::ShowProfileMusics() {
    // The list is asked for before the window closes, since OnClose goes to the main menu when it
    // finds no active page. profileData is still empty if no fetch has succeeded.
    if (onlinePage) onlinePage->GetData("ProfileMusics", "", profileData);
    CustomClose();
}

void ProfileWindow::CustomClose() {
    Close();
    GameManager::AppVolumeMode_High();
}

void ProfileWindow::OnClose() {
    // Brought back over a player's song list that has gone, the window would leave no page
    // behind it: the player lands on the main menu instead of an empty screen.
    MenuManager* menu = MenuManager::p;
    if (!menu) return;
    for (const Page* page : menu->pages)
        if (page && page->GetNode().ActiveSelf()) return;
    menu->OpenPage("MainMenu");
}

} // namespace navaz
