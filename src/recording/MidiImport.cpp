/*
 * Turns notes from JSON text or a Standard MIDI File into a RecordClip, and writes a clip's notes
 * back out as a MIDI file. Both imports run the same way: check the input, subtract Shift from
 * each MIDI number, count times from the first note taken, and set the clip length last. Errors
 * come back in the Result, so no half-filled clip gets out on a failure.
 */
#include "recording/MidiImport.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>

#include "formats/StandardMidiFile.h"

namespace navaz {
namespace {

base::Error Bad(std::string message) {
    return {base::ErrorKind::Malformed, std::move(message)};
}

// The length is the latest note end, not the end of the last note in the list: a note at 0 lasting
// 4 s and one at 1 lasting 1 s give 4. No notes give 0.
void SetLengthFromNotes(RecordClip& clip) {
    float length = 0;
    for (const RecordClip::Note& n : clip.notes)
        length = std::max(length, n.time + n.duration);
    clip.clipLength = length;
}

} // namespace

base::Result<RecordClip> MidiImport::FromMidiText(std::string_view text) {
    if (text.size() > MaxTextBytes) return base::Error{base::ErrorKind::TooLarge, "larger than 16 MiB"};
    // The null means no callback and false turns exceptions off, so bad text comes back as a
    // discarded value, which the next line tests.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) return Bad("not a JSON document");
    if (!doc.is_object()) return Bad("not a MIDI text: the document is not an object");
    RecordClip clip;
    auto tracks = doc.find("tracks");
    if (tracks == doc.end() || !tracks->is_array()) return Bad("not a MIDI text: no \"tracks\" array");
    if (tracks->size() < 2) return clip; // no second track: an empty song
    const nlohmann::json& track = (*tracks)[1];
    if (!track.is_object()) return Bad("the second track is not an object");
    auto notes = track.find("notes");
    if (notes == track.end()) return clip;
    if (!notes->is_array()) return Bad("the second track's \"notes\" is not an array");
    double first = 0;
    for (size_t i = 0; i < notes->size(); ++i) {
        const nlohmann::json& n = (*notes)[i];
        auto number = [&](const char* name, double& out) {
            if (!n.is_object()) return false;
            auto it = n.find(name);
            if (it == n.end() || !it->is_number()) return false;
            out = it->get<double>();
            return std::isfinite(out);
        };
        double midi = 0, time = 0, duration = 0;
        if (!number("midi", midi) || !number("time", time) || !number("duration", duration))
            return Bad("note " + std::to_string(i + 1) +
                       " of the second track lacks a number \"midi\", \"time\" or \"duration\"");
        // Checked before the rounding below, so that lround's result fits an int32_t.
        if (std::fabs(midi) > 1e6)
            return Bad("note " + std::to_string(i + 1) + " of the second track has no MIDI number");
        // The first note in the list sets the zero even if a later one starts earlier, which then
        // gets a negative time: 5, 4.5 and 6 become 0, -0.5 and 1.
        if (i == 0) first = time;
        clip.AddNote({static_cast<int32_t>(std::lround(midi)) - Shift, static_cast<float>(time - first),
                      static_cast<float>(duration)});
    }
    SetLengthFromNotes(clip);
    return clip;
}

base::Result<RecordClip> MidiImport::FromStandardMidi(std::span<const uint8_t> bytes, KeyRange range) {
    auto song = formats::StandardMidiFile::Read(bytes);
    if (!song) return song.Error();
    // Candidates: each channel of each track, percussion (channel 10) aside; a format 0 file
    // holds every part in its one track.
    struct Part {
        // Points into song->tracks, so song must outlive the parts.
        const formats::MidiTrack* track;
        int channel;
        size_t inRange = 0, total = 0;
    };
    std::vector<Part> parts;
    for (const formats::MidiTrack& t : song->tracks) {
        std::map<int, Part> byChannel;
        for (const formats::MidiNote& n : t.notes) {
            // Channels count from 0 here, so percussion channel 10 is 9.
            if (n.channel == 9) continue;
            // try_emplace leaves an existing entry alone, so the counts keep growing in the one
            // Part per channel.
            Part& p = byChannel.try_emplace(n.channel, Part{&t, n.channel}).first->second;
            ++p.total;
            if (range.Contains(n.pitch - Shift)) ++p.inRange;
        }
        for (auto& [channel, p] : byChannel)
            parts.push_back(p);
    }
    // The first of equals wins: the melody usually comes first.
    const Part* best = nullptr;
    // The strict > keeps the earlier part on a tie. Parts stand in track order and, within a
    // track, in channel order, because the map is sorted.
    for (const Part& p : parts)
        if (!best || p.inRange > best->inRange) best = &p;
    if (!best || best->total == 0) return Bad("the file has no notes outside the percussion channel");

    RecordClip clip;
    double first = 0;
    bool any = false;
    for (const formats::MidiNote& n : best->track->notes) {
        if (n.channel != best->channel) continue;
        if (!any) first = n.start;
        any = true;
        clip.AddNote({n.pitch - Shift, static_cast<float>(n.start - first), static_cast<float>(n.duration)});
    }
    SetLengthFromNotes(clip);
    return clip;
}

std::vector<uint8_t> MidiImport::ToStandardMidi(const RecordClip& clip) {
    formats::MidiTrack track;
    track.name = std::string(RecordClip::TextOf(clip.name));
    // Adding Shift undoes the import: key 19 goes out as MIDI 60.
    for (const RecordClip::Note& n : clip.notes)
        track.notes.push_back({0, n.midi + Shift, 100, n.time, n.duration});
    for (const RecordClip::Event& e : clip.events) {
        const std::string_view name = RecordClip::TextOf(e.name);
        if (name == "RITM" || name == "ACORD" || name == "PAD")
            track.markers.push_back(
                {e.time, std::string(name) + ":" + std::string(RecordClip::TextOf(e.value))});
    }
    // A damaged time sorts last instead of breaking the sort; the writer leaves it out.
    auto key = [](double t) { return std::isnan(t) ? INFINITY : t; };
    // The stable sort leaves notes that start together in the clip's order.
    std::stable_sort(
        track.notes.begin(), track.notes.end(),
        [&](const formats::MidiNote& a, const formats::MidiNote& b) { return key(a.start) < key(b.start); });
    return formats::StandardMidiFile::Write(track);
}

} // namespace navaz
