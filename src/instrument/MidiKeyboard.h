#pragma once

#include "engine/Component.h"
#include "platform/midi/MidiInput.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace navaz {

class OrgManager;

// A MIDI keyboard plays the keys: a note-on presses the key of that number (the keyboard's own
// numbering, key midiNumber = MIDI note − 41, so C2..C7 are MIDI 36..96) with a press volume
// its velocity gives through the player's curve, a note-off lets go (a MIDI note is one holder
// of the key, beside fingers and computer keys), the sustain pedal (CC 64) keeps released notes
// down until it lifts, and all-notes-off (CC 123), an unplugged keyboard, or the app no longer
// listening (another page, a window) let go of every note. A note beyond the 61 keys does
// nothing, silently; so does everything before the keyboard is ready. The MIDI service comes
// from the scene's registry (none: nothing to play). Main thread only.
class MidiKeyboard : public engine::Component {
  public:
    enum class Velocity { Fixed, Light, Normal, Heavy };

    OrgManager* manager = nullptr;
    // Unset: always.
    std::function<bool()> listening;
    // Whether the source was chosen on the command line; otherwise the saved choice applies.
    bool choiceFromFlag = false;

    static constexpr int SustainController = 64, AllNotesOffController = 123;

    // The tuning from the MIDI keyboard. Twelve keys outside the keyboard's range (from
    // `TuningKeysFrom()`, C1–B1 at first) toggle their pitch class as the strip does, natural →
    // koron → sori; while the koron pedal (a controller, the soft pedal CC 67 at first) is down,
    // a key struck sounds koron for as long as it sounds, as Alt does on the computer keys.
    // Both are saved settings; -1 turns them off.
    static constexpr int DefaultTuningKeysFrom = 24, DefaultKoronController = 67;
    static int TuningKeysFrom();
    static int KoronController();
    // Whether a choice may be saved: twelve keys wholly below C2 or above C7, a controller that is
    // neither the sustain pedal nor all-notes-off.
    static bool TuningKeysAllowed(int firstNote);
    static bool KoronControllerAllowed(int controller);

    // The press volume of a velocity 1..127: fixed 1; light (v/127)^0.5, a soft touch already
    // full; normal v/127; heavy (v/127)^2, loud only when struck hard.
    static float PressVolume(int velocity, Velocity curve);
    static std::string_view Name(Velocity curve);
    static Velocity FromName(std::string_view name); // Normal for anything unknown
    // The curve saved in the settings (normal at first).
    static Velocity StoredCurve();

    void Update() override;

  private:
    void Apply(const platform::MidiEvent& e);
    void NoteOn(int note, int velocity);
    void NoteOff(int note);
    void AllNotesOff();
    // The key lets go of its MIDI hold; a note struck with the koron pedal gives its koron back.
    void Release(int note);

    std::array<bool, 128> held{};      // the player's finger is on the note
    std::array<bool, 128> sustained{}; // let go of while the pedal is down
    bool pedal = false;
    bool koronPedal = false;
    std::array<bool, 128> koron{}; // struck with the koron pedal down
    bool choiceApplied = false;
    std::vector<platform::MidiEvent> events;
};

} // namespace navaz
