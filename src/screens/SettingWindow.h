#pragma once
// The two player settings: intro music and key effect, saved as soon as a toggle changes.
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

    void OnCreate() override;
    void OnDestroy() override;
    void OnOpen() override;

    static void showDialog();
    void OnChange_intro_app_music_toggle();
    void OnChange_key_effect_toggle();

  private:
    bool filling = false;
};

} // namespace navaz
