#pragma once
// A player's public profile as the service returns it: nickname and avatar, the way to their
// songs, and on the player's own profile the buttons that change the nickname and the avatar.
// Main thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/Routine.h"
#include "online/Profile.h"
#include "screens/Window.h"

namespace engine {
class Node;
}

namespace navaz {

class AvatarWindow;
class FText;
class OnlinePage;
class UI_Avatar;

class ProfileWindow : public Window {
  public:
    static inline ProfileWindow* instance = nullptr;

    // Scene-configured.
    OnlinePage* onlinePage = nullptr;
    FText* nicknameText = nullptr;
    FText* songButtonText = nullptr;
    AvatarWindow* avatarWindow = nullptr;
    UI_Avatar* avatar = nullptr;
    engine::Node* root = nullptr;
    engine::Node* edit_box_root = nullptr;

    int64_t account_id = 0;
    std::optional<Profile> profileData;

    static constexpr float otherProfileCacheSeconds = 300;

    void OnCreate() override;
    void OnDestroy() override;
    void OnClose() override;

    using Window::Show;
    void ShowMyProfile();
    void Show(int64_t account_id);
    void EditNickname();
    void EditAvatar();
    void ShowProfileMusics();
    void CustomClose();

  private:
    engine::Routine IEMyProfile(float cacheTime);
    engine::Routine IEProfile(int64_t account, float cacheTime);
    engine::Routine IESetNickname(std::string nickname);
    void Open();
    void RunUnderLoading(engine::Routine routine);
};

} // namespace navaz
