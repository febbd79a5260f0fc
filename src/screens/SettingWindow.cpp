#include "screens/SettingWindow.h"

#include "engine/ui/Toggle.h"
#include "persistence/GameManager.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"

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
    if (noteNamesToggle) noteNamesToggle->SetIsOn(NoteNamesOn(), false);
    if (keyLettersToggle) keyLettersToggle->SetIsOn(KeyLettersOn(), false);
    filling = false;
}

bool SettingWindow::NoteNamesOn() {
    return SaveSystem::GetBool(SaveKeys::settingNoteNames, true);
}

bool SettingWindow::KeyLettersOn() {
    return SaveSystem::GetBool(SaveKeys::settingKeyLetters, true);
}

void SettingWindow::OnChangeNoteNames() {
    if (filling || !noteNamesToggle) return;
    SaveSystem::SetBool(SaveKeys::settingNoteNames, noteNamesToggle->IsOn());
    SaveSystem::Save();
}

void SettingWindow::OnChangeKeyLetters() {
    if (filling || !keyLettersToggle) return;
    SaveSystem::SetBool(SaveKeys::settingKeyLetters, keyLettersToggle->IsOn());
    SaveSystem::Save();
}

void SettingWindow::OnChange_intro_app_music_toggle() {
    if (!filling && intro_app_music_toggle)
        GameManager::_setting_intro_app_music(intro_app_music_toggle->IsOn());
}

void SettingWindow::OnChange_key_effect_toggle() {
    if (!filling && key_effect_toggle) GameManager::_setting_keyEffect(key_effect_toggle->IsOn());
}

} // namespace navaz
