/*
 * Works out the twelve pitch-class offsets the keys sound and passes each change on. Edits by
 * toggle, depth, preset or slot build a whole tuning and go through Apply, which rounds it, sounds
 * it and, outside a song, saves it. Holds, song tunings and the load at creation call Sound
 * directly, so they write nothing to the store. Sound alone derives the sounding tuning from the
 * edited one plus the holds; the player's tuning is set aside while a song plays.
 */
#include "instrument/OrgTuning.h"

#include "base/ServiceRegistry.h"
#include "engine/World.h"
#include "instrument/OrgKeyAudio.h"
#include "instrument/OrgRecorderLink.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "persistence/TuningPresets.h"

#include <algorithm>

namespace navaz {

OrgTuning* OrgTuning::instance = nullptr;

namespace {
const char* const BuiltInNames[Tuning::PitchClasses] = {"دو",  "دو♯", "ر",   "می♭", "می",  "فا",
                                                        "فا♯", "سل",  "سل♯", "لا",  "سی♭", "سی"};
} // namespace

void OrgTuning::OnCreate() {
    instance = this;
    Load();
}

void OrgTuning::OnDestroy() {
    // An instance created later may already have replaced this one; its pointer must stay.
    if (instance == this) instance = nullptr;
}

void OrgTuning::Load() {
    koronDepth =
        std::clamp(SaveSystem::GetFloat(SaveKeys::tuningKoronDepth, DefaultDepth), MinDepth, MaxDepth);
    soriDepth = std::clamp(SaveSystem::GetFloat(SaveKeys::tuningSoriDepth, DefaultDepth), MinDepth, MaxDepth);
    const std::string stored = SaveSystem::GetString(SaveKeys::tuning, "");
    // With nothing stored, base and sounding keep their initial values, so nobody needs telling.
    if (stored.empty()) return;
    if (auto t = ParseTuning(stored)) {
        base = *t;
        Sound();
    } else {
        // Kept as it is in the store: the next change the player makes replaces it.
        GetWorld().Log(engine::LogLevel::Warning,
                       "stored tuning not used (equal temperament instead): " + t.Error().message);
    }
}

void OrgTuning::Save() const {
    SaveSystem::SetString(SaveKeys::tuning, TuningText(base));
    SaveSystem::Save();
}

void OrgTuning::Sound() {
    Tuning next = base;
    // A hold replaces the offset rather than adding to it: a class at +50 with a koron depth of 50
    // sounds at -50 until released. base is untouched, so the release brings +50 back.
    for (int pc = 0; pc < Tuning::PitchClasses; ++pc)
        if (held[static_cast<size_t>(pc)] > 0) next.cents[static_cast<size_t>(pc)] = -koronDepth;
    // Compared before the move below empties next. A new name alone counts as a change, since the
    // recorder's text and the listeners may show it.
    const bool changed = !next.SameOffsets(sounding) || next.name != sounding.name;
    sounding = std::move(next);
    if (!changed) return;
    // sounding is already replaced here, so a voice that asks for its rate gets the new one.
    for (OrgKeyAudio* voice : OrgKeyAudio::list)
        voice->Retune();
    if (auto* recorder = Services().Find<OrgRecorderLink>()) recorder->OnSetTuning(TuningText(sounding));
    onChanged.Invoke();
}

void OrgTuning::Apply(const Tuning& tuning) {
    base = tuning;
    for (float& c : base.cents)
        c = Tuning::Round(c);
    Sound();
    if (!inSong) Save();
}

OrgTuning::Accidental OrgTuning::StateOf(int pitchClass) const {
    // Only the sign counts, so a preset's -30 is koron even when the player's depth is 50.
    const float c = base.Cents(pitchClass);
    return c < 0 ? Accidental::Koron : c > 0 ? Accidental::Sori : Accidental::Natural;
}

void OrgTuning::Set(int pitchClass, Accidental a) {
    Tuning t = base;
    t.cents[static_cast<size_t>(Tuning::Wrap(pitchClass))] = a == Accidental::Koron  ? -koronDepth
                                                             : a == Accidental::Sori ? soriDepth
                                                                                     : 0.f;
    // Edited by hand: the preset's name no longer says what sounds.
    if (!t.SameOffsets(base)) t.name = t.IsEqualTemperament() ? std::string("معتدل") : std::string("کوک من");
    Apply(t);
}

void OrgTuning::Toggle(int pitchClass) {
    switch (StateOf(pitchClass)) {
    case Accidental::Natural:
        return Set(pitchClass, Accidental::Koron);
    case Accidental::Koron:
        return Set(pitchClass, Accidental::Sori);
    case Accidental::Sori:
        return Set(pitchClass, Accidental::Natural);
    }
}

void OrgTuning::SetDepths(float koron, float sori) {
    const float k = Tuning::Round(std::clamp(koron, MinDepth, MaxDepth));
    const float s = Tuning::Round(std::clamp(sori, MinDepth, MaxDepth));
    // The keys already koron or sori take the new depth, so the strip and the sound agree.
    Tuning t = base;
    // Only offsets exactly at the old depth move. With koron going from 50 to 40, -50 becomes -40
    // while a preset's -30 stays. This must run before the members below take the new depths, or
    // no key would match.
    for (float& c : t.cents)
        c = c < 0 && c == -koronDepth ? -k : c > 0 && c == soriDepth ? s : c;
    koronDepth = k;
    soriDepth = s;
    SaveSystem::SetFloat(SaveKeys::tuningKoronDepth, k);
    SaveSystem::SetFloat(SaveKeys::tuningSoriDepth, s);
    if (!t.SameOffsets(base)) t.name = t.IsEqualTemperament() ? std::string("معتدل") : std::string("کوک من");
    // The new depths are in place by now, so a class held koron also moves to the new depth.
    Apply(t);
}

bool OrgTuning::ApplyPreset(const std::string& presetKey, int tonic) {
    const TuningPreset* p = presets ? presets->Find(presetKey) : nullptr;
    if (!p) return false;
    Apply(presets->Make(*p, tonic, koronDepth, soriDepth));
    return true;
}

void OrgTuning::HoldKoron(int pitchClass) {
    ++held[static_cast<size_t>(Tuning::Wrap(pitchClass))];
    Sound();
}

void OrgTuning::ReleaseKoron(int pitchClass) {
    int& h = held[static_cast<size_t>(Tuning::Wrap(pitchClass))];
    // A song's start or end clears the counts while keys may still be down. Their late release
    // must not go below zero, or the next hold would only bring the count back to zero and not
    // sound.
    if (h > 0) --h;
    Sound();
}

bool OrgTuning::HasSlot(int slot) const {
    return slot >= 0 && slot < Slots && SaveSystem::HasHey(SaveKeys::TuningSlot(slot));
}

Tuning OrgTuning::Slot(int slot) const {
    if (!HasSlot(slot)) return {};
    auto t = ParseTuning(SaveSystem::GetString(SaveKeys::TuningSlot(slot), ""));
    if (!t) {
        GetWorld().Log(engine::LogLevel::Warning,
                       "stored tuning " + std::to_string(slot + 1) + " not used: " + t.Error().message);
        return {};
    }
    return *t;
}

void OrgTuning::StoreSlot(int slot) {
    if (slot < 0 || slot >= Slots) return;
    // Stores base, so a koron that is merely held does not end up in the slot.
    SaveSystem::SetString(SaveKeys::TuningSlot(slot), TuningText(base));
    SaveSystem::Save();
}

bool OrgTuning::RecallSlot(int slot) {
    if (!HasSlot(slot)) return false;
    auto t = ParseTuning(SaveSystem::GetString(SaveKeys::TuningSlot(slot), ""));
    if (!t) {
        GetWorld().Log(engine::LogLevel::Warning,
                       "stored tuning " + std::to_string(slot + 1) + " not used: " + t.Error().message);
        return false;
    }
    Apply(*t);
    return true;
}

void OrgTuning::BeginSong() {
    // A second BeginSong without an EndSong must not overwrite the player's tuning with the
    // song's.
    if (!inSong) own = base;
    inSong = true;
    held = {};
    base = Tuning{"معتدل", {}};
    Sound();
}

void OrgTuning::SongTuning(const Tuning& tuning) {
    base = tuning;
    Sound();
}

void OrgTuning::EndSong() {
    if (!inSong) return;
    inSong = false;
    held = {};
    base = own;
    Sound();
}

std::string OrgTuning::NoteName(int pitchClass) const {
    const int pc = Tuning::Wrap(pitchClass);
    if (presets) return presets->noteNames[static_cast<size_t>(pc)];
    return BuiltInNames[pc];
}

} // namespace navaz
