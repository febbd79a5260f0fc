#include "screens/SettingWindow.h"

#include "engine/ui/Toggle.h"
#include "persistence/GameManager.h"

namespace navaz {

void SettingWindow::OnCreate() {
    Window::OnCreate();
    instance = this;
}

void SettingWindow::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void SettingWindow::showDialog() {
    if (instance) instance->Show();
}

void SettingWindow::OnOpen() {
    // Showing the stored state is not a change by the player.
    filling = true;
    if (intro_app_music_toggle)
        intro_app_music_toggle->SetIsOn(GameManager::_setting_intro_app_music(), false);
    if (key_effect_toggle) key_effect_toggle->SetIsOn(GameManager::_setting_keyEffect(), false);
    filling = false;
}

void SettingWindow::OnChange_intro_app_music_toggle() {
    if (!filling && intro_app_music_toggle)
        GameManager::_setting_intro_app_music(intro_app_music_toggle->IsOn());
}

void SettingWindow::OnChange_key_effect_toggle() {
    if (!filling && key_effect_toggle) GameManager::_setting_keyEffect(key_effect_toggle->IsOn());
}

} // namespace navaz
