#pragma once
// The player settings: intro music, key effect, the labels on the keys (note names,
// computer-key letters), and the MIDI keyboard: which source plays (any, one of those on the
// machine, or off; a tap moves to the next) with whether one is connected, and the velocity
// curve. Each is saved as soon as it changes. The app's version is shown at the foot.
#include "screens/Window.h"

#include <string>

namespace engine::ui {
class Text;
class Toggle;
} // namespace engine::ui
namespace platform {
class MidiInput;
}

namespace navaz {

class SettingWindow : public Window {
  public:
    static inline SettingWindow* instance = nullptr;

    engine::ui::Toggle* intro_app_music_toggle = nullptr;
    engine::ui::Toggle* key_effect_toggle = nullptr;
    engine::ui::Toggle* noteNamesToggle = nullptr;
    engine::ui::Toggle* keyLettersToggle = nullptr;
    engine::ui::Text* midiSourceText = nullptr;
    engine::ui::Text* midiStatusText = nullptr;
    engine::ui::Text* velocityText = nullptr;
    engine::ui::Text* versionText = nullptr;

    // The stored label switches, on until the player turns them off.
    static bool NoteNamesOn();
    static bool KeyLettersOn();

    void OnCreate() override;
    void OnDestroy() override;
    void OnOpen() override;
    void Update() override;

    static void showDialog();
    void OnChange_intro_app_music_toggle();
    void OnChange_key_effect_toggle();
    void OnChangeNoteNames();
    void OnChangeKeyLetters();
    // The next MIDI source: any, each source on the machine, off, and round again.
    void OnTapMidiSource();
    // The next velocity curve: fixed, light, normal, heavy.
    void OnTapVelocity();

  private:
    // The scene's MIDI service; null when the run has none.
    platform::MidiInput* Midi();
    void ShowMidi();

    bool filling = false;
    std::string shownStatus;
};

} // namespace navaz
