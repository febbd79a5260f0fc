#pragma once

#include "engine/Input.h"

#include <vector>

namespace engine {
class Camera;
}

namespace navaz {

class OrgManager;

// Two rows of the computer keyboard played as keys, for desktop players. Each held key
// becomes a touch aimed at the key it plays, so it enters the keyboard exactly like a finger
// (and the recorder, training and challenge see a touch). The rows follow the scroll: the
// lower row starts on the leftmost C in view, the upper row an octave above it.
//
// Page Up and Page Down move both rows an octave up or down from there.
// A key pressed while Alt is held sounds koron for as long as it is held (its pitch class is held
// koron in the tuning, so the recorder hears the change as a "TUNE").
//
//   upper row:  2 3   5 6 7   9 0   =          lower row:  s d   g h j   l ;
//              q w e r t y u i o p [ ]                    z x c v b n m , . /
//              C . D . E F . G . A . B C …                C . D . E F . G . A . B C …
class DesktopKeyRows {
  public:
    struct Binding {
        engine::KeyCode key;
        int semitone; // from the row's C
        bool upperRow;
    };
    static const std::vector<Binding>& Bindings();

    // Key id of the leftmost C in view, for the current camera position.
    static int BaseKeyId(const OrgManager& manager, const engine::Camera& camera);
    // Key id of the C the lower row starts on: the leftmost C in view, moved by the octaves
    // Page Up and Page Down asked for, kept on the keyboard (C2 to C6).
    int RowKeyId(const OrgManager& manager, const engine::Camera& camera) const;
    // Moves both rows by whole octaves against the view (+1: an octave up); the move stays
    // while the view scrolls. Keys held meanwhile keep their notes.
    void ShiftOctaves(int octaves, const OrgManager& manager, const engine::Camera& camera);
    int OctaveShift() const { return octaveShift; }
    // The key a binding plays now, for labels; 0 when it is off the keyboard.
    int KeyIdOf(const Binding& binding, const OrgManager& manager, const engine::Camera& camera) const;

    static constexpr int LowestRowKeyId = 1;   // C2
    static constexpr int HighestRowKeyId = 49; // C6

    // This frame's synthetic touches (finger ids from FirstFingerId on) for the held keys.
    // With `listening` false (text being typed, another page in front) no key starts a note
    // and those still held end.
    std::vector<engine::Touch> Touches(const engine::Input& input, const OrgManager& manager,
                                       const engine::Camera& camera, bool listening = true);

    static constexpr int FirstFingerId = 1000;

  private:
    struct Held {
        engine::KeyCode key;
        int keyId;
        bool koron = false; // pressed with Alt
    };
    // A key keeps playing the note it started even if the view scrolls meanwhile.
    std::vector<Held> held;
    // Pitch classes whose Alt-held key went up this frame: let go of in the next, once the key's
    // note has been released (a released note keeps its pitch; a held one would bend back).
    std::vector<int> releaseNext;
    int octaveShift = 0;
};

} // namespace navaz
