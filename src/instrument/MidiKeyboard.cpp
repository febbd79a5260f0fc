/*
 * Drains the MIDI service once a frame and turns its messages into presses and releases of
 * OrgKeys, tuning toggles and pedal states. Each note number has its own flags for finger, sustain
 * and koron, and a note leaves the key through Release, whether the finger, the pedal or
 * AllNotesOff ends it. The koron hold is taken before the press and given back after the release,
 * so the pitch does not bend at either end.
 */
#include "instrument/MidiKeyboard.h"

#include "base/ServiceRegistry.h"

#include "instrument/KeyboardRange.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgManager.h"
#include "instrument/OrgTuning.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"

#include <algorithm>
#include <cmath>

namespace navaz {

namespace {
// In the order of the Velocity enum: Name and FromName cast between index and enum value.
constexpr std::string_view Names[] = {"fixed", "light", "normal", "heavy"};
}

float MidiKeyboard::PressVolume(int velocity, Velocity curve) {
    // Velocity 64 gives v = 0.504, so Light returns about 0.71, Normal 0.504 and Heavy 0.25.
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
    // Drained even when the keyboard is not live, so notes played meanwhile are dropped and do not
    // sound late.
    midi->Drain(events);
    const bool live = manager && manager->KeyboardReady() && (!listening || listening());
    if (!live) AllNotesOff();
    for (const platform::MidiEvent& e : events) {
        if (e.type != platform::MidiEvent::Type::Message) {
            if (e.type == platform::MidiEvent::Type::Disconnected) {
                // The pedal's lift can no longer arrive from an unplugged keyboard, so its state
                // is cleared here along with the notes.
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
    // In MIDI a note-on with velocity 0 means note-off; it fails this test and falls to the 0x90
    // case below.
    if (kind == 0x90 && e.data2 > 0)
        NoteOn(e.data1, e.data2);
    else if (kind == 0x80 || kind == 0x90)
        NoteOff(e.data1);
    else if (kind == 0xB0 && e.data1 == SustainController) {
        const bool down = e.data2 >= 64;
        // Only the change from down to up releases the sustained notes; repeated values on one
        // side of 64 do nothing more.
        if (pedal && !down)
            for (int n = 0; n < 128; ++n)
                if (sustained[n]) {
                    sustained[n] = false;
                    Release(n);
                }
        pedal = down;
    } else if (kind == 0xB0 && e.data1 == AllNotesOffController) {
        AllNotesOff();
    } else if (kind == 0xB0 && e.data1 == KoronController()) {
        koronPedal = e.data2 >= 64;
    }
}

int MidiKeyboard::TuningKeysFrom() {
    const int from = SaveSystem::GetInt(SaveKeys::settingMidiTuningKeys, DefaultTuningKeysFrom);
    // A saved value that is not allowed counts as turned off, so NoteOn can rely on the range
    // lying outside the playable keys.
    return TuningKeysAllowed(from) ? from : -1;
}

int MidiKeyboard::KoronController() {
    const int cc = SaveSystem::GetInt(SaveKeys::settingMidiKoronControl, DefaultKoronController);
    return KoronControllerAllowed(cc) ? cc : -1;
}

bool MidiKeyboard::TuningKeysAllowed(int from) {
    const int low = KeyboardRange::MidiPitch(1), high = KeyboardRange::MidiPitch(KeyboardRange::KeyCount);
    // The playable notes are 36 to 96. From 24 the twelve keys end at 35 and are allowed; from 25
    // they would reach 36 and are refused.
    return from >= 0 && from + 11 <= 127 && (from + 11 < low || from > high);
}

bool MidiKeyboard::KoronControllerAllowed(int cc) {
    // Controllers from 120 up are channel mode messages in MIDI, all-notes-off (123) among them.
    return cc >= 0 && cc < 120 && cc != SustainController;
}

void MidiKeyboard::NoteOn(int note, int velocity) {
    if (const int from = TuningKeysFrom(); from >= 0 && note >= from && note < from + 12) {
        if (OrgTuning::instance) OrgTuning::instance->Toggle(note % 12);
        // Returns before held is set, so the tuning key's note-off is ignored by NoteOff.
        return;
    }
    OrgKey* key = manager->MidiIdToOrgKey(KeyboardRange::MidiNumberOfNote(note));
    if (!key) return; // beyond the keyboard
    held[note] = true;
    // Struck again under the pedal, the note belongs to the finger once more, and lifting the
    // pedal must not release it.
    sustained[note] = false;
    // Before the press: the note starts koron, it does not bend into it.
    if (koronPedal && !koron[note] && OrgTuning::instance) {
        // The flag keeps HoldKoron and ReleaseKoron paired: a second strike under the pedal takes
        // no second hold.
        koron[note] = true;
        OrgTuning::instance->HoldKoron(note % 12);
    }
    key->MidiDown(PressVolume(velocity, StoredCurve()));
}

void MidiKeyboard::Release(int note) {
    if (OrgKey* key = manager ? manager->MidiIdToOrgKey(KeyboardRange::MidiNumberOfNote(note)) : nullptr)
        key->MidiUp();
    // After the release: a released note keeps its pitch.
    if (koron[note]) {
        koron[note] = false;
        if (OrgTuning::instance) OrgTuning::instance->ReleaseKoron(note % 12);
    }
}

void MidiKeyboard::NoteOff(int note) {
    // Drops the note-off of a note that was never pressed here or that AllNotesOff has already
    // ended.
    if (!held[note]) return;
    held[note] = false;
    if (pedal) {
        sustained[note] = true;
        return;
    }
    Release(note);
}

void MidiKeyboard::AllNotesOff() {
    for (int n = 0; n < 128; ++n) {
        // Runs every frame while the keyboard is not live, so idle notes are skipped and each
        // sounding note is released once.
        if (!held[n] && !sustained[n]) continue;
        held[n] = sustained[n] = false;
        Release(n);
    }
}

} // namespace navaz
