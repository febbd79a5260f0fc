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

    std::array<bool, 128> held{};      // the player's finger is on the note
    std::array<bool, 128> sustained{}; // let go of while the pedal is down
    bool pedal = false;
    bool choiceApplied = false;
    std::vector<platform::MidiEvent> events;
};

} // namespace navaz
