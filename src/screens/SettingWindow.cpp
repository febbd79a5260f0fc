/*
 * Fills the settings controls from the stored values on opening and writes the player's changes
 * back. A toggle handler reads its own toggle, while a tap handler works out the choice after the
 * current one, saves it and has ShowMidi redraw the three MIDI texts. OnOpen and the four toggle
 * handlers share the filling flag, which keeps a refill from being stored as a change. Update
 * watches the connected keyboard while the window is up.
 */
#include "screens/SettingWindow.h"

#include "base/ServiceRegistry.h"

#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiContext.h"
#include "persistence/GameManager.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "platform/Device.h"
#include "platform/midi/MidiInput.h"

#include <algorithm>
#include <vector>

namespace navaz {

void SettingWindow::OnCreate() {
    Window::OnCreate();
    instance = this;
}

void SettingWindow::OnDestroy() {
    // Another window may have taken over instance by now, so only its current holder clears it.
    if (instance == this) instance = nullptr;
}

void SettingWindow::showDialog() {
    if (instance) instance->Show();
}

void SettingWindow::OnOpen() {
    // Showing the stored state is not a change by the player.
    filling = true;
    // Called without an argument this gives the setting; the change handler passes the new value
    // to the same name.
    if (intro_app_music_toggle)
        intro_app_music_toggle->SetIsOn(GameManager::_setting_intro_app_music(), false);
    if (key_effect_toggle) key_effect_toggle->SetIsOn(GameManager::_setting_keyEffect(), false);
    if (noteNamesToggle) noteNamesToggle->SetIsOn(NoteNamesOn(), false);
    if (keyLettersToggle) keyLettersToggle->SetIsOn(KeyLettersOn(), false);
    filling = false;
    ShowMidi();
    const platform::Device* device = Services().Find<platform::Device>();
    if (versionText)
        versionText->text = engine::ui::UiContext::Shape(
            "نسخه " + (device ? device->AppVersion() : std::string(NAVAZ_VERSION)));
}

namespace {
// The two arrays share one index: the stored names here, the words shown to the player below. A
// new curve needs the same place in both, and the 4 in CurveIndex and OnTapVelocity must grow with
// them.
constexpr const char* CurveNames[] = {"fixed", "light", "normal", "heavy"};
constexpr const char* CurveTexts[] = {"ثابت", "سبک", "معمولی", "سنگین"};

int CurveIndex() {
    const std::string stored = SaveSystem::GetString(SaveKeys::settingMidiVelocity, "normal");
    for (int i = 0; i < 4; ++i)
        if (stored == CurveNames[i]) return i;
    // An unknown stored name counts as "normal", so the result always fits both arrays.
    return 2;
}

std::string SourceChoice(platform::MidiInput* midi) {
    // The service's own choice wins; without a service the stored one stands in, so the setting
    // can still be shown and changed.
    return midi ? midi->Choice() : SaveSystem::GetString(SaveKeys::settingMidiIn, platform::MidiInput::Any);
}

void SetShaped(engine::ui::Text* t, const std::string& raw) {
    if (t) t->text = engine::ui::UiContext::Shape(raw);
}
} // namespace

platform::MidiInput* SettingWindow::Midi() {
    return Services().Find<platform::MidiInput>();
}

void SettingWindow::ShowMidi() {
    platform::MidiInput* midi = Midi();
    const std::string choice = SourceChoice(midi);
    SetShaped(midiSourceText, choice == platform::MidiInput::Any   ? "هر کیبوردی"
                              : choice == platform::MidiInput::Off ? "خاموش"
                                                                   : choice);
    SetShaped(velocityText, CurveTexts[CurveIndex()]);
    const std::string connected = midi ? midi->Connected() : std::string();
    // Keeps the raw name rather than the shaped text, because Update compares it with Connected()
    // to decide on a redraw.
    shownStatus = connected;
    SetShaped(midiStatusText, connected.empty() ? "کیبوردی وصل نیست" : "وصل به " + connected);
}

void SettingWindow::Update() {
    Window::Update();
    platform::MidiInput* midi = Midi();
    // A keyboard plugged in or out while the window is open.
    if (midi && midi->Connected() != shownStatus) ShowMidi();
}

void SettingWindow::OnTapMidiSource() {
    platform::MidiInput* midi = Midi();
    std::vector<std::string> choices{platform::MidiInput::Any};
    if (midi)
        for (const std::string& s : midi->Sources())
            choices.push_back(s);
    choices.push_back(platform::MidiInput::Off);
    const std::string now = SourceChoice(midi);
    const auto at = std::find(choices.begin(), choices.end(), now);
    // With one source A the round is Any, A, Off, Any. A choice no longer among the sources is not
    // found, and the tap goes to Any.
    const std::string next = at == choices.end() || at + 1 == choices.end() ? choices.front() : *(at + 1);
    if (midi) midi->Choose(next);
    SaveSystem::SetString(SaveKeys::settingMidiIn, next);
    SaveSystem::Save();
    // Comes last because ShowMidi reads the choice back from the service, or from the store when
    // there is none.
    ShowMidi();
}

void SettingWindow::OnTapVelocity() {
    // From "heavy", (3 + 1) % 4 gives 0, which is "fixed".
    SaveSystem::SetString(SaveKeys::settingMidiVelocity, CurveNames[(CurveIndex() + 1) % 4]);
    SaveSystem::Save();
    ShowMidi();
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
