#pragma once
// Songs from MIDI: the MIDI text (a JSON document of tracks of notes) and Standard MIDI Files,
// and a song's notes back out as a Standard MIDI File. MIDI note n is keyboard key number
// n - 41 (key number 19 sounds middle C), so this mapping is part of the song format.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "recording/RecordClip.h"

namespace navaz {

// The keyboard's key numbers: key ids 1..61 have midiNumbers -5..55.
struct MidiKeyRange {
    int lowest = -5;
    int highest = 55;
    bool Contains(int keyNumber) const { return keyNumber >= lowest && keyNumber <= highest; }
};

class MidiImport {
  public:
    static constexpr int Shift = 41;
    using KeyRange = MidiKeyRange;
    static constexpr size_t MaxTextBytes = 16u << 20;

    // The MIDI text: only the second track is read; times count from its first note in file
    // order. A text without a second track gives an empty clip. A text that is not such a
    // document, or a note whose values are not numbers, fails and names the note.
    static base::Result<RecordClip> FromMidiText(std::string_view text);

    // A Standard MIDI File: the track (and, within a track, the channel; percussion left out)
    // with the most notes inside `range`, mapped as the text import maps its notes. Fails on a
    // damaged file or one without a note.
    static base::Result<RecordClip> FromStandardMidi(std::span<const uint8_t> bytes, KeyRange range = {});

    // One track: the notes, and the rhythm, chord and pad events as markers "RITM:key" etc.
    static std::vector<uint8_t> ToStandardMidi(const RecordClip& clip);
};

} // namespace navaz
