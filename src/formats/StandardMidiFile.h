#pragma once
// Standard MIDI Files (SMF, formats 0 and 1): the notes and text markers of each track, with
// times in seconds through the file's tempo map, and a writer of a one-track file.
//
// Our own reader rather than libsmf: libsmf reports a damaged file through GLib's log (warnings
// on stderr) instead of a message the caller can show, has no limits on what a file may make it
// allocate, and we need only the notes. Every failure here is a Result naming what was wrong
// and where; nothing is partly returned.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/Result.h"

namespace formats {

struct MidiNote {
    int channel = 0;  // 0..15; 9 is percussion
    int pitch = 60;   // 0..127
    int velocity = 0; // 1..127
    double start = 0; // seconds
    double duration = 0;
};

struct MidiMarker {
    double time = 0;
    std::string text;
};

struct MidiTrack {
    std::string name;
    std::vector<MidiNote> notes; // in start order
    std::vector<MidiMarker> markers;
};

struct MidiSong {
    int format = 0;
    std::vector<MidiTrack> tracks;
};

class StandardMidiFile {
  public:
    // Limits on what a file may ask for.
    static constexpr size_t MaxBytes = 16u << 20;
    static constexpr int MaxTracks = 1024;
    static constexpr size_t MaxNotes = 1u << 20;

    static base::Result<MidiSong> Read(std::span<const uint8_t> bytes);

    // Format 0, one track: 480 ticks a quarter at 120 beats a minute (960 ticks a second), the
    // track name, markers as marker meta events, notes in channel 1. Notes outside 0..127 or
    // with times that are not finite and non-negative are left out.
    static std::vector<uint8_t> Write(const MidiTrack& track);
    static constexpr int WriteTicksPerSecond = 960;
};

} // namespace formats
