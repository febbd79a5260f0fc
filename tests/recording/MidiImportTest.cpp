// Songs from MIDI: the MIDI text, Standard MIDI Files of formats 0 and 1 (tempo maps, running
// status, note-on with velocity 0), damaged files, the track choice, and a song written back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "formats/StandardMidiFile.h"
#include "recording/MidiImport.h"

namespace navaz {
namespace {

using Bytes = std::vector<uint8_t>;

// Takes ints because a braced list of uint8_t would reject computed values such as 72 + i as
// narrowing. The cast keeps the low eight bits.
void Append(Bytes& b, std::initializer_list<int> v) {
    for (int x : v)
        b.push_back(static_cast<uint8_t>(x));
}

// Builds a chunk from a four-letter kind, the body length as four bytes with the highest first,
// and the body. The six-byte header body gets the length 0, 0, 0, 6.
Bytes Chunk(const char* kind, const Bytes& body) {
    Bytes b(kind, kind + 4);
    const uint32_t n = static_cast<uint32_t>(body.size());
    Append(b, {int(n >> 24), int((n >> 16) & 255), int((n >> 8) & 255), int(n & 255)});
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes File(int format, const std::vector<Bytes>& tracks, int division = 480) {
    Bytes head;
    // Three 16-bit fields, high byte first: format, track count and ticks per beat. The division
    // 480 is written as 1, 224 because 256 + 224 = 480. The high byte of the count is fixed at 0,
    // so this holds up to 255 tracks.
    Append(head, {0, format, 0, int(tracks.size()), division >> 8, division & 255});
    Bytes f = Chunk("MThd", head);
    for (const Bytes& t : tracks) {
        Bytes c = Chunk("MTrk", t);
        f.insert(f.end(), c.begin(), c.end());
    }
    return f;
}

// Format 0: 120 bpm for the first beat, then 60 bpm. Running status for the second note,
// whose end is a note-on with velocity 0; a chord of two notes on beat 3.
Bytes FormatZeroWithTempoChange() {
    Bytes t;
    Append(t, {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20});      // 500000 us a beat
    Append(t, {0, 0x90, 60, 100});                        // C4 at 0 s
    // Delta times carry seven bits a byte, with the top bit set on every byte but the last: 0x83
    // 0x60 is 3 * 128 + 96 = 480 ticks, one beat.
    Append(t, {0x83, 0x60, 0x80, 60, 0});                 // off after 480 ticks: 0.5 s
    Append(t, {0, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40});      // 1000000 us a beat from 0.5 s
    Append(t, {0, 0x90, 62, 90});                         // D4 at 0.5 s
    Append(t, {0x83, 0x60, 62, 0});                       // running status, velocity 0: off at 1.5 s
    Append(t, {0, 64, 80, 0, 67, 80});                    // E4 and G4 at 1.5 s (running status)
    // Spells out the note-off status, since the running status is still note-on. 0x81 0x70 is 128
    // + 112 = 240 ticks, half a beat.
    Append(t, {0x81, 0x70, 0x80, 64, 0, 0, 0x80, 67, 0}); // both off after 240 ticks: 0.25 s
    // The end-of-track event, without which the reader refuses the track.
    Append(t, {0, 0xFF, 0x2F, 0});
    return File(0, {t});
}

TEST(StandardMidiFile, ReadsFormatZeroThroughTheTempoMapWithRunningStatus) {
    auto song = formats::StandardMidiFile::Read(FormatZeroWithTempoChange());
    ASSERT_TRUE(song) << song.Error().message;
    ASSERT_EQ(song->tracks.size(), 1u);
    const auto& n = song->tracks[0].notes;
    // Checked before indexing below. Four also means that the velocity 0 event ended the D4 and
    // did not count as a fifth note.
    ASSERT_EQ(n.size(), 4u);
    struct Want {
        int pitch;
        double start, duration;
    };
    // The first beat lasts 0.5 s and later ones 1 s. The chord therefore starts at 0.5 + 1.0 = 1.5
    // s, and its 240 of 480 ticks last 0.5 s.
    const Want want[] = {{60, 0, 0.5}, {62, 0.5, 1.0}, {64, 1.5, 0.5}, {67, 1.5, 0.5}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(n[i].pitch, want[i].pitch) << i;
        EXPECT_NEAR(n[i].start, want[i].start, 1e-9) << i;
        EXPECT_NEAR(n[i].duration, want[i].duration, 1e-9) << i;
    }
}

TEST(StandardMidiFile, FormatOneTakesItsTempoFromTheFirstTrackForEveryTrack) {
    Bytes conductor, melody, bass;
    // Carries tempo and no notes: 0x07A120 is 500000 us a beat, and after 480 ticks 0x03D090 is
    // 250000 us.
    Append(conductor, {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0x83, 0x60, 0xFF, 0x51, 3, 0x03, 0xD0, 0x90, 0,
                       0xFF, 0x2F, 0});
    // 120 bpm for a beat, then 240 bpm.
    Append(melody, {0, 0xFF, 0x03, 4, 'T', 'u', 'n', 'e'});
    for (int i = 0; i < 4; ++i)
        Append(melody, {0, 0x90, 72 + i, 100, 0x83, 0x60, 0x80, 72 + i, 0});
    Append(melody, {0, 0xFF, 0x2F, 0});
    // One long note on the second channel: 0x8F 0x00 is 15 * 128 = 1920 ticks, as long as the
    // melody's four beats together.
    Append(bass, {0, 0x91, 36, 100, 0x8F, 0x00, 0x81, 36, 0, 0, 0xFF, 0x2F, 0});
    auto song = formats::StandardMidiFile::Read(File(1, {conductor, melody, bass}));
    ASSERT_TRUE(song) << song.Error().message;
    // The conductor counts as a track although it has no notes, which puts the melody at index 1.
    ASSERT_EQ(song->tracks.size(), 3u);
    EXPECT_EQ(song->tracks[1].name, "Tune");
    const auto& m = song->tracks[1].notes;
    ASSERT_EQ(m.size(), 4u);
    EXPECT_NEAR(m[0].start, 0, 1e-9);
    EXPECT_NEAR(m[1].start, 0.5, 1e-9);  // the first beat at 120 bpm
    // The tempo change stands in another track, so this start proves that the first track's map is
    // applied here: 0.5 + 0.25 s. At an unchanged 120 bpm it would be 1.0 s.
    EXPECT_NEAR(m[2].start, 0.75, 1e-9); // then a quarter second a beat
    EXPECT_NEAR(m[3].duration, 0.25, 1e-9);
}

TEST(StandardMidiFile, DamagedFilesAreRefusedWithAReason) {
    const Bytes good = FormatZeroWithTempoChange();
    struct Case {
        // Names the damage for the failure output; says is a fragment that the error message must
        // contain, so the rest of the wording may change.
        const char* what;
        Bytes bytes;
        const char* says;
    };
    Bytes noEnd = File(0, {Bytes{0, 0x90, 60, 100}});
    Bytes badLength = good;
    // The file header takes 14 bytes and the track's kind four more, so bytes 18 to 21 hold its
    // length. The lowest byte goes from 50 to 127, while only 50 bytes follow.
    badLength[21] = 0x7F; // the track claims more bytes than the file has
    // The first event starts with 60, a data byte, and there is no earlier status it could
    // continue.
    Bytes noStatus = File(0, {Bytes{0, 60, 100, 0, 0xFF, 0x2F, 0}});
    // Four bytes with the top bit set and a fifth to end them; a delta time may have four bytes at
    // most.
    Bytes longVlq = File(0, {Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100}});
    Bytes dataAbove127 = File(0, {Bytes{0, 0x90, 200, 100, 0, 0xFF, 0x2F, 0}});
    Bytes zeroTempo = File(0, {Bytes{0, 0xFF, 0x51, 3, 0, 0, 0, 0, 0xFF, 0x2F, 0}});
    Bytes format2 = File(2, {Bytes{0, 0xFF, 0x2F, 0}});
    Bytes missingTrack = File(1, {Bytes{0, 0xFF, 0x2F, 0}});
    // Byte 11 is the low byte of the track count: eight bytes of chunk head, two of format, then
    // the count.
    missingTrack[11] = 2; // two tracks announced, one there
    const Case cases[] = {
        {"empty", {}, "not a Standard MIDI File"},
        {"another format",
         {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E', 0, 0},
         "not a Standard MIDI File"},
        {"cut in the middle", Bytes(good.begin(), good.begin() + 30), "runs past"},
        {"a track without its end", noEnd, "no end-of-track"},
        {"a chunk longer than the file", badLength, "runs past"},
        {"data before any status", noStatus, "without a status"},
        {"a delta time of five bytes", longVlq, "delta time"},
        {"a data byte above 127", dataAbove127, "above 127"},
        {"a tempo of zero", zeroTempo, "tempo of zero"},
        {"format 2", format2, "format 2"},
        {"a track missing", missingTrack, "missing"},
    };
    for (const Case& k : cases) {
        auto r = formats::StandardMidiFile::Read(k.bytes);
        // Has to stop the test on success, since the next line reads the error.
        ASSERT_FALSE(r) << k.what;
        EXPECT_NE(r.Error().message.find(k.says), std::string::npos) << k.what << ": " << r.Error().message;
    }
}

TEST(MidiImport, TheTextImportReadsTheSecondTrackShiftedAndFromItsFirstNote) {
    const char* text = R"({"header": {"ppq": 480},
        "tracks": [ {"notes": [{"midi": 30, "time": 0, "duration": 9}]},
                    {"name": "melody", "notes": [
                        {"midi": 60, "time": 1.5, "duration": 0.5, "velocity": 0.8},
                        {"midi": 64, "time": 2.0, "duration": 0.25},
                        {"midi": 67, "time": 2.0, "duration": 0.25},
                        {"midi": 55, "time": 1.0, "duration": 0.5}]}]})";
    auto clip = MidiImport::FromMidiText(text);
    ASSERT_TRUE(clip) << clip.Error().message;
    ASSERT_EQ(clip->notes.size(), 4u);
    // Key numbers are the MIDI pitch minus 41: 60 becomes 19, 64 becomes 23 and 55 becomes 14.
    // Times count from the first note in the text's order, at 1.5, so 2.0 becomes 0.5.
    EXPECT_EQ(clip->notes[0], (RecordClip::Note{19, 0, 0.5f}));
    EXPECT_EQ(clip->notes[1], (RecordClip::Note{23, 0.5f, 0.25f}));
    EXPECT_EQ(clip->notes[2].time, clip->notes[1].time) << "a chord keeps one time";
    EXPECT_EQ(clip->notes[3], (RecordClip::Note{14, -0.5f, 0.5f})) << "earlier than the first: negative";
    // The latest end among the imported notes: 0.5 + 0.25. The nine-second note of the first track
    // has no part in it.
    EXPECT_FLOAT_EQ(clip->clipLength, 0.75f);
    EXPECT_TRUE(clip->events.empty());
}

TEST(MidiImport, ATextWithoutASecondTrackIsAnEmptySongAndABadOneIsRefused) {
    auto one =
        MidiImport::FromMidiText(R"({"tracks": [{"notes": [{"midi": 60, "time": 0, "duration": 1}]}]})");
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->notes.empty());
    EXPECT_EQ(one->clipLength, 0);
    // Where the notes are at fault, the damage sits in the second track behind an empty first one,
    // because the second is the track that gets imported.
    for (const char* bad :
         {"", "[1,2]", "{\"tracks\": 3}",
          "{\"tracks\": [{}, {\"notes\": [{\"midi\": \"C4\", \"time\": 0, \"duration\": 1}]}]}",
          "{\"tracks\": [{}, {\"notes\": [{\"midi\": 60, \"duration\": 1}]}]}",
          "{\"tracks\": [{}, {\"notes\": 5}]}"}) {
        auto r = MidiImport::FromMidiText(bad);
        EXPECT_FALSE(r) << bad;
    }
}

TEST(MidiImport, AStandardFilePlaysTheTrackWithTheMostNotesOnTheKeyboard) {
    Bytes conductor, high, mid, drums;
    Append(conductor, {0, 0xFF, 0x2F, 0});
    for (int i = 0; i < 6; ++i) // above the keyboard (MIDI 100 = key number 59)
        Append(high, {0, 0x90, 100, 100, 0x60, 0x80, 100, 0});
    Append(high, {0, 0xFF, 0x2F, 0});
    for (int i = 0; i < 4; ++i)
        Append(mid, {0, 0x90, 60 + i, 100, 0x60, 0x80, 60 + i, 0});
    Append(mid, {0, 0xFF, 0x2F, 0});
    for (int i = 0; i < 9; ++i) // percussion: never the song
        Append(drums, {0, 0x99, 38, 100, 0x60, 0x89, 38, 0});
    Append(drums, {0, 0xFF, 0x2F, 0});
    auto clip = MidiImport::FromStandardMidi(File(1, {conductor, high, mid, drums}));
    ASSERT_TRUE(clip) << clip.Error().message;
    // The drums have nine notes and the high track six, yet the middle track with four wins:
    // percussion and notes beyond the keyboard do not count towards the choice.
    ASSERT_EQ(clip->notes.size(), 4u);
    EXPECT_EQ(clip->notes[0].midi, 19);
    EXPECT_EQ(clip->notes[3].midi, 22);
    EXPECT_NEAR(clip->notes[1].time, 0.1f, 1e-6f); // 96 ticks at 120 bpm, 480 a beat

    auto format0 = MidiImport::FromStandardMidi(FormatZeroWithTempoChange());
    ASSERT_TRUE(format0);
    EXPECT_EQ(format0->notes.size(), 4u);
    // The chord starts at 1.5 s and lasts 0.5 s, so the song ends at 2.0 s.
    EXPECT_FLOAT_EQ(format0->clipLength, 2.0f);
    // With no track left to choose, the import fails; it does not return an empty song.
    EXPECT_FALSE(MidiImport::FromStandardMidi(File(0, {drums}))) << "only percussion";
}

TEST(MidiImport, ASongWrittenAsAMidiFileReadsBackWithItsEventsAsMarkers) {
    RecordClip c;
    c.name = std::string("آهنگ");
    c.AddNote({19, 0, 0.5f});
    c.AddNote({23, 0.5f, 0.25f});
    c.AddNote({26, 0.5f, 0.25f});
    // A key number below zero must survive the trip too: -5 is MIDI pitch 36.
    c.AddNote({-5, 1.0f, 1.0f});
    // Added last, so the first four indices of c.notes line up with the notes read back.
    c.AddNote({19, std::nanf(""), 1}); // left out
    c.AddEvent({0, "SAZ", "santur"});
    c.AddEvent({0.25f, "RITM", "6-8"});
    c.AddEvent({1.0f, "ACORD", "am"});
    c.clipLength = 2;
    const Bytes bytes = MidiImport::ToStandardMidi(c);
    auto song = formats::StandardMidiFile::Read(bytes);
    ASSERT_TRUE(song) << song.Error().message;
    ASSERT_EQ(song->format, 0);
    ASSERT_EQ(song->tracks.size(), 1u);
    EXPECT_EQ(song->tracks[0].name, "آهنگ");
    // Three events went in and two markers come out: RITM and ACORD are there as kind:value texts,
    // SAZ is not among them.
    ASSERT_EQ(song->tracks[0].markers.size(), 2u);
    EXPECT_EQ(song->tracks[0].markers[0].text, "RITM:6-8");
    EXPECT_NEAR(song->tracks[0].markers[1].time, 1.0, 1e-3);
    auto back = MidiImport::FromStandardMidi(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->notes.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(back->notes[i].midi, c.notes[i].midi) << i;
        // The file stores times as whole ticks, so they come back rounded and are compared within
        // a millisecond.
        EXPECT_NEAR(back->notes[i].time, c.notes[i].time, 1e-3) << i;
        EXPECT_NEAR(back->notes[i].duration, c.notes[i].duration, 1e-3) << i;
    }
}

} // namespace
} // namespace navaz
