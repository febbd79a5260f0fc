#pragma once

#include <vector>

namespace navaz {

// The keyboard's fixed range. Song files store midiNumbers, so none of this may change once
// songs exist: 61 keys C2..C7, key id k sounds MIDI pitch 35 + k and has midiNumber k - 6
// (the MIDI text import subtracts 41; key id 25 is middle C, midiNumber 19).
class KeyboardRange {
  public:
    static constexpr int KeyCount = 61;
    static constexpr int OctaveCount = 6; // the sixth holds only its C
    static constexpr int FirstMidiPitch = 36;

    static constexpr int MidiPitch(int keyId) { return 35 + keyId; }
    static constexpr int MidiNumber(int keyId) { return keyId - 6; }
    // The midiNumber of the key that sounds a MIDI note (36..96 are on the keyboard).
    static constexpr int MidiNumberOfNote(int midiNote) { return midiNote - 41; }
    static constexpr int Octave(int keyId) { return (keyId - 1) / 12 + 1; }
    // 1-based position inside the octave, 1 = C.
    static constexpr int PositionInOctave(int keyId) { return (keyId - 1) % 12 + 1; }
    // 0 = C … 11 = B.
    static constexpr int PitchClassOfKeyId(int keyId) { return (keyId - 1) % 12; }
    static constexpr bool IsBlack(int keyId) {
        const int p = PositionInOctave(keyId);
        return p == 2 || p == 4 || p == 7 || p == 9 || p == 11;
    }
    // Index among the white keys (0 for C2), or of the white key left of a black key.
    static constexpr int WhiteIndex(int keyId) {
        constexpr int whiteBefore[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
        return (Octave(keyId) - 1) * 7 + whiteBefore[PositionInOctave(keyId) - 1] - (IsBlack(keyId) ? 1 : 0);
    }
    static constexpr int WhiteKeyCount() { return 36; }

    struct SampleChoice {
        int rootKeyId;     // the key whose recording this key plays
        float customPitch; // 2^(semitones / 12) from the root
    };
    // The root nearest to keyId among `rootKeyIds` (ascending); on a tie the lower root,
    // as the sample generator documents for its sets.
    static SampleChoice NearestRoot(int keyId, const std::vector<int>& rootKeyIds);
};

} // namespace navaz
