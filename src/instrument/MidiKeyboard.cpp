#include "instrument/MidiKeyboard.h"

#include "base/ServiceRegistry.h"

#include "instrument/KeyboardRange.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgManager.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"

#include <algorithm>
#include <cmath>

namespace navaz {

namespace {
constexpr std::string_view Names[] = {"fixed", "light", "normal", "heavy"};
}

float MidiKeyboard::PressVolume(int velocity, Velocity curve) {
    const float v = static_cast<float>(std::clamp(velocity, 1, 127)) / 127.0f;
    switch (curve) {
    case Velocity::Fixed:
        return 1.0f;
    case Velocity::Light:
        return std::sqrt(v);
    case Velocity::Normal:
        return v;
    case Velocity::Heavy:
        return v * v;
    }
    return v;
}

std::string_view MidiKeyboard::Name(Velocity curve) {
    return Names[static_cast<int>(curve)];
}

MidiKeyboard::Velocity MidiKeyboard::FromName(std::string_view name) {
    for (int i = 0; i < 4; ++i)
        if (Names[i] == name) return static_cast<Velocity>(i);
    return Velocity::Normal;
}

MidiKeyboard::Velocity MidiKeyboard::StoredCurve() {
    return FromName(SaveSystem::GetString(SaveKeys::settingMidiVelocity, "normal"));
}

void MidiKeyboard::Update() {
    platform::MidiInput* midi = Services().Find<platform::MidiInput>();
    if (!midi) return;
    // After every Start: the save store is loaded by then.
    if (!choiceApplied) {
        choiceApplied = true;
        if (!choiceFromFlag)
            midi->Choose(SaveSystem::GetString(SaveKeys::settingMidiIn, platform::MidiInput::Any));
    }
    events.clear();
    midi->Drain(events);
    const bool live = manager && manager->KeyboardReady() && (!listening || listening());
    if (!live) AllNotesOff();
    for (const platform::MidiEvent& e : events) {
        if (e.type != platform::MidiEvent::Type::Message) {
            if (e.type == platform::MidiEvent::Type::Disconnected) {
                AllNotesOff();
                pedal = false;
            }
            continue;
        }
        if (live) Apply(e);
    }
}

void MidiKeyboard::Apply(const platform::MidiEvent& e) {
    const int kind = e.status & 0xF0;
    if (kind == 0x90 && e.data2 > 0)
        NoteOn(e.data1, e.data2);
    else if (kind == 0x80 || kind == 0x90)
        NoteOff(e.data1);
    else if (kind == 0xB0 && e.data1 == SustainController) {
        const bool down = e.data2 >= 64;
        if (pedal && !down)
            for (int n = 0; n < 128; ++n)
                if (sustained[n]) {
                    sustained[n] = false;
                    if (OrgKey* key = manager->MidiIdToOrgKey(KeyboardRange::MidiNumberOfNote(n)))
                        key->MidiUp();
                }
        pedal = down;
    } else if (kind == 0xB0 && e.data1 == AllNotesOffController) {
        AllNotesOff();
    }
}

void MidiKeyboard::NoteOn(int note, int velocity) {
    OrgKey* key = manager->MidiIdToOrgKey(KeyboardRange::MidiNumberOfNote(note));
    if (!key) return; // beyond the keyboard
    held[note] = true;
    sustained[note] = false;
    key->MidiDown(PressVolume(velocity, StoredCurve()));
}

void MidiKeyboard::NoteOff(int note) {
    if (!held[note]) return;
    held[note] = false;
    if (pedal) {
        sustained[note] = true;
        return;
    }
    if (OrgKey* key = manager->MidiIdToOrgKey(KeyboardRange::MidiNumberOfNote(note))) key->MidiUp();
}

void MidiKeyboard::AllNotesOff() {
    for (int n = 0; n < 128; ++n) {
        if (!held[n] && !sustained[n]) continue;
        held[n] = sustained[n] = false;
        if (OrgKey* key = manager ? manager->MidiIdToOrgKey(KeyboardRange::MidiNumberOfNote(n)) : nullptr)
            key->MidiUp();
    }
}

} // namespace navaz
