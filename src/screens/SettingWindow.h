#pragma once
// The player settings: intro music, key effect, and the labels on the keys (note names,
// computer-key letters); each saved as soon as its toggle changes.
#include "screens/Window.h"

namespace engine::ui {
class Toggle;
}

namespace navaz {

class SettingWindow : public Window {
  public:
    static inline SettingWindow* instance = nullptr;

    engine::ui::Toggle* intro_app_music_toggle = nullptr;
    engine::ui::Toggle* key_effect_toggle = nullptr;
    engine::ui::Toggle* noteNamesToggle = nullptr;
    engine::ui::Toggle* keyLettersToggle = nullptr;

    // The stored label switches, on until the player turns them off.
    static bool NoteNamesOn();
    static bool KeyLettersOn();

    void OnCreate() override;
    void OnDestroy() override;
    void OnOpen() override;

    static void showDialog();
    void OnChange_intro_app_music_toggle();
    void OnChange_key_effect_toggle();
    void OnChangeNoteNames();
    void OnChangeKeyLetters();

  private:
    bool filling = false;
};

} // namespace navaz
