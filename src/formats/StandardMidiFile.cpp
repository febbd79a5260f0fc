/*
 * Reading turns the bytes of a Standard MIDI File into notes and markers timed in seconds; writing
 * turns one track into a format 0 file. Read checks the header, walks the chunks and hands each
 * track body to ReadTrack, which records events at absolute ticks and adds tempo changes to a list
 * shared by all tracks. Ticks become seconds only after the last track is read, since any track
 * may hold a tempo change. Write goes the other way: it collects events at absolute ticks, sorts
 * them and encodes the gaps between them.
 */
#include "formats/StandardMidiFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>

namespace formats {
namespace {

base::Error Bad(std::string message) {
    return {base::ErrorKind::Malformed, std::move(message)};
}

uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}

struct Tempo {
    uint64_t tick;
    uint32_t microsPerQuarter;
};

// Times are ticks from the track's start. An open note has off at UINT64_MAX, which no real tick
// can reach: at most 2^24 bytes of file with deltas below 2^28 stay under 2^52.
struct RawNote {
    int channel, pitch, velocity;
    uint64_t on, off;
};

struct RawMarker {
    uint64_t tick;
    std::string text;
};

struct RawTrack {
    std::string name;
    std::vector<RawNote> notes;
    std::vector<RawMarker> markers;
};

// One MTrk chunk's events. `where` names the track in messages.
base::Result<void> ReadTrack(std::span<const uint8_t> data, const std::string& where, RawTrack& track,
                             std::vector<Tempo>& tempos, size_t& noteCount) {
    // Never passes data.size(), so the subtractions data.size() - pos in the length checks below
    // cannot wrap.
    size_t pos = 0;
    uint64_t tick = 0;
    // The last channel status, or 0 when none is in force.
    int running = 0;
    // Open notes by channel and pitch, oldest first: a note-off ends the oldest.
    std::map<int, std::deque<size_t>> open;
    auto at = [&](std::string what) { return Bad(where + ", byte " + std::to_string(pos) + ": " + what); };
    // Seven bits a byte, highest group first, with the top bit set on all but the last byte: 0x81
    // 0x00 gives (1 << 7) | 0 = 128. Four bytes carry 28 bits, so value cannot overflow. False
    // means the data ran out or a fourth byte still announced another.
    auto readVlq = [&](uint32_t& value) -> bool {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos >= data.size()) return false;
            const uint8_t b = data[pos++];
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false; // longer than four bytes
    };
    auto close = [&](int channel, int pitch) {
        auto it = open.find(channel * 128 + pitch);
        if (it == open.end() || it->second.empty()) return; // an off without an on
        track.notes[it->second.front()].off = tick;
        it->second.pop_front();
    };
    bool ended = false;
    while (pos < data.size()) {
        uint32_t delta = 0;
        if (!readVlq(delta)) return at("a delta time is cut off or longer than four bytes");
        tick += delta;
        if (pos >= data.size()) return at("an event is cut off");
        int status = data[pos];
        // A byte below 0x80 is already the first data byte of an event that reuses the last
        // status, so pos stays on it.
        if (status & 0x80) {
            ++pos;
        } else {
            if (!running) return at("a data byte without a status (running status before any event)");
            status = running;
        }
        if (status == 0xFF) {
            // Meta and system exclusive events cancel running status; after one, the next channel
            // message must bring its own status byte.
            running = 0;
            if (pos >= data.size()) return at("a meta event is cut off");
            const uint8_t type = data[pos++];
            uint32_t len = 0;
            if (!readVlq(len) || len > data.size() - pos) return at("a meta event runs past the track's end");
            const uint8_t* p = data.data() + pos;
            if (type == 0x51) {
                if (len != 3) return at("a tempo event is not three bytes long");
                const uint32_t us = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
                // A zero tempo would put all later ticks of its segment at the same second.
                if (us == 0) return at("a tempo of zero microseconds a beat");
                tempos.push_back({tick, us});
            } else if (type == 0x03 && track.name.empty()) {
                track.name.assign(reinterpret_cast<const char*>(p), len);
            } else if (type == 0x06) {
                track.markers.push_back({tick, std::string(reinterpret_cast<const char*>(p), len)});
            } else if (type == 0x2F) {
                // Bytes after the end-of-track event are ignored.
                pos += len;
                ended = true;
                break;
            }
            // Steps over the payload by its length, so meta types not handled above are skipped
            // without being understood.
            pos += len;
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            running = 0;
            uint32_t len = 0;
            if (!readVlq(len) || len > data.size() - pos)
                return at("a system exclusive message runs past the track's end");
            pos += len;
            continue;
        }
        // 0xF0, 0xF7 and 0xFF were handled above, so this refuses 0xF1 to 0xF6 and 0xF8 to 0xFE.
        if (status >= 0xF0) return at("status byte " + std::to_string(status) + " has no place in a file");
        running = status;
        const int kind = status & 0xF0, channel = status & 0x0F;
        // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
        // messages two.
        const size_t need = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        if (data.size() - pos < need) return at("a channel message is cut off");
        const uint8_t a = data[pos], b = need == 2 ? data[pos + 1] : 0;
        if ((a & 0x80) || (b & 0x80)) return at("a channel message's data byte is above 127");
        pos += need;
        // A note-on with velocity 0 is a note-off and falls to the branch below. Other channel
        // messages are checked and then dropped.
        if (kind == 0x90 && b > 0) {
            // The count runs across all tracks, so the limit holds for the whole file.
            if (++noteCount > StandardMidiFile::MaxNotes) return Bad("more than 1048576 notes");
            // Keeps an index, not a pointer, because track.notes may reallocate as it grows.
            open[channel * 128 + a].push_back(track.notes.size());
            track.notes.push_back({channel, a, b, tick, UINT64_MAX});
        } else if (kind == 0x80 || kind == 0x90) {
            close(channel, a);
        }
    }
    if (!ended) return Bad(where + ": the track has no end-of-track event (the file is cut off)");
    // Notes still sounding at the track's end stop there.
    for (RawNote& n : track.notes)
        if (n.off == UINT64_MAX) n.off = tick;
    return {};
}

} // namespace

base::Result<MidiSong> StandardMidiFile::Read(std::span<const uint8_t> bytes) {
    if (bytes.size() > MaxBytes) return base::Error{base::ErrorKind::TooLarge, "larger than 16 MiB"};
    if (bytes.size() < 14 || std::memcmp(bytes.data(), "MThd", 4) != 0)
        return Bad("not a Standard MIDI File (no MThd header)");
    const uint32_t headerLength = Be32(bytes.data() + 4);
    // At least 14 bytes are present here, so the subtraction cannot wrap. A header longer than 6
    // bytes is accepted, and its extra bytes are stepped over when pos is set.
    if (headerLength < 6 || headerLength > bytes.size() - 8) return Bad("the MThd header's length is wrong");
    MidiSong song;
    song.format = Be16(bytes.data() + 8);
    const int trackCount = Be16(bytes.data() + 10);
    const uint16_t division = Be16(bytes.data() + 12);
    if (song.format > 1)
        return Bad("format " + std::to_string(song.format) +
                   " (independent patterns) is not supported; formats 0 and 1 are");
    if (trackCount > MaxTracks) return Bad("more than 1024 tracks");
    if (song.format == 0 && trackCount != 1) return Bad("a format 0 file must hold exactly one track");
    // Seconds per tick: from the tempo map for ticks a quarter, fixed for SMPTE time.
    double smpteSecondsPerTick = 0;
    int ticksPerQuarter = 0;
    // With the top bit set, the high byte is the negated frame rate and the low byte the ticks per
    // frame: 0xE728 gives 25 frames of 40 ticks, so a tick lasts 1/1000 second. 29 stands for the
    // 29.97 rate.
    if (division & 0x8000) {
        const int fps = -static_cast<int8_t>(division >> 8);
        const int perFrame = division & 0xFF;
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0)
            return Bad("an SMPTE time division that is not 24, 25, 29 or 30 frames a second");
        smpteSecondsPerTick = 1.0 / ((fps == 29 ? 29.97 : fps) * perFrame);
    } else {
        ticksPerQuarter = division;
        if (ticksPerQuarter == 0) return Bad("zero ticks a quarter note");
    }

    std::vector<RawTrack> raw;
    std::vector<Tempo> tempos;
    size_t noteCount = 0;
    size_t pos = 8 + headerLength;
    // Only MTrk chunks count towards trackCount. Each round moves pos on by at least the 8-byte
    // chunk header, so the loop ends even when no track is found.
    while (static_cast<int>(raw.size()) < trackCount) {
        if (bytes.size() - pos < 8)
            return Bad("track " + std::to_string(raw.size() + 1) + " of " + std::to_string(trackCount) +
                       " is missing (the file is cut off)");
        const uint32_t length = Be32(bytes.data() + pos + 4);
        // Compares with the bytes left instead of adding length to pos; the check above guarantees
        // that 8 can be taken off.
        if (length > bytes.size() - pos - 8)
            return Bad("a chunk at byte " + std::to_string(pos) + " runs past the file's end");
        const std::span<const uint8_t> body = bytes.subspan(pos + 8, length);
        const bool isTrack = std::memcmp(bytes.data() + pos, "MTrk", 4) == 0;
        pos += 8 + length;
        if (!isTrack) continue; // chunks of other kinds are skipped, as the format asks
        RawTrack track;
        auto read = ReadTrack(body, "track " + std::to_string(raw.size() + 1), track, tempos, noteCount);
        if (!read) return read.Error();
        raw.push_back(std::move(track));
    }

    // Stable, so of several changes at one tick the one read last stays last and wins below.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
    // Seconds at each tempo change, so a tick's time is one look-up and one multiplication.
    struct Segment {
        uint64_t tick;
        double seconds, perTick;
    };
    // The first segment starts at tick 0 with half a second a quarter, the 120 beats a minute that
    // hold until a tempo event says otherwise. SMPTE time keeps this one segment, as its ticks do
    // not depend on tempo.
    std::vector<Segment> segments{{0, 0, ticksPerQuarter ? 0.5 / ticksPerQuarter : smpteSecondsPerTick}};
    if (ticksPerQuarter)
        for (const Tempo& t : tempos) {
            const Segment& last = segments.back();
            // With 480 ticks a quarter and a change to 1000000 microseconds at tick 960, at is 960
            // * 0.5 / 480 = 1 second. Tick 1440 then falls at 1 + 480 * 1 / 480 = 2 seconds.
            const double at = last.seconds + static_cast<double>(t.tick - last.tick) * last.perTick;
            const double perTick = t.microsPerQuarter / 1e6 / ticksPerQuarter;
            // Replacing the rate at an equal tick keeps segment ticks strictly rising, and lets a
            // tempo at tick 0 override the default.
            if (t.tick == last.tick)
                segments.back().perTick = perTick;
            else
                segments.push_back({t.tick, at, perTick});
        }
    auto seconds = [&](uint64_t tick) {
        // Finds the first segment after the tick; the one before it applies. Since the first
        // segment starts at 0, it is never begin() and it - 1 is valid.
        auto it = std::upper_bound(segments.begin(), segments.end(), tick,
                                   [](uint64_t t, const Segment& s) { return t < s.tick; });
        const Segment& s = *(it - 1);
        return s.seconds + static_cast<double>(tick - s.tick) * s.perTick;
    };

    for (RawTrack& r : raw) {
        MidiTrack& t = song.tracks.emplace_back();
        t.name = std::move(r.name);
        t.notes.reserve(r.notes.size());
        for (const RawNote& n : r.notes) {
            const double start = seconds(n.on);
            // The duration is the difference of two converted times, so a note held across a tempo
            // change gets the right length.
            t.notes.push_back({n.channel, n.pitch, n.velocity, start, seconds(n.off) - start});
        }
        for (RawMarker& m : r.markers)
            t.markers.push_back({seconds(m.tick), std::move(m.text)});
    }
    return song;
}

std::vector<uint8_t> StandardMidiFile::Write(const MidiTrack& track) {
    struct Timed {
        uint64_t tick;
        int order; // at one tick: markers, then note-offs, then note-ons
        std::vector<uint8_t> bytes;
    };
    std::vector<Timed> events;
    auto ticks = [](double s) { return static_cast<uint64_t>(std::llround(s * WriteTicksPerSecond)); };
    // Keeps NaN, infinities and huge values away from llround, whose result would be unspecified.
    // The bound of 1e7 seconds is 9.6e9 ticks, which fits easily.
    auto valid = [](double s) { return std::isfinite(s) && s >= 0 && s < 1e7; };
    // Builds a whole meta event: 0xFF, type, length, text. The length's seven-bit groups come out
    // lowest first and are stored in reverse: 200 gives 0x48 then 1, written as 0x81 0x48. The do
    // loop makes an empty text still write one length byte of 0.
    auto meta = [](uint8_t type, const std::string& text) {
        std::vector<uint8_t> b{0xFF, type};
        uint32_t len = static_cast<uint32_t>(std::min<size_t>(text.size(), 0x0FFFFFFF));
        uint8_t vlq[4];
        int n = 0;
        do {
            vlq[n++] = len & 0x7F;
            len >>= 7;
        } while (len);
        for (int i = n - 1; i >= 0; --i)
            b.push_back(static_cast<uint8_t>(vlq[i] | (i ? 0x80 : 0)));
        b.insert(b.end(), text.begin(), text.begin() + std::min<size_t>(text.size(), 0x0FFFFFFF));
        return b;
    };
    for (const MidiMarker& m : track.markers)
        if (valid(m.time)) events.push_back({ticks(m.time), 0, meta(0x06, m.text)});
    for (const MidiNote& n : track.notes) {
        if (n.pitch < 0 || n.pitch > 127 || !valid(n.start) || !valid(n.duration)) continue;
        const uint8_t ch = static_cast<uint8_t>(n.channel & 0x0F);
        // At least 1, because a note-on with velocity 0 would be read as a note-off.
        const uint8_t vel = static_cast<uint8_t>(std::clamp(n.velocity, 1, 127));
        // The end is at least one tick after the start; at the same tick the note-off would sort
        // before its own note-on.
        const uint64_t on = ticks(n.start), off = std::max(on + 1, ticks(n.start + n.duration));
        events.push_back({on, 2, {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(n.pitch), vel}});
        events.push_back({off, 1, {static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(n.pitch), 64}});
    }
    // Putting note-offs first at a shared tick ends a repeated pitch before it is struck again, so
    // the new note is not cut.
    std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });

    std::vector<uint8_t> body;
    // The same coding as in meta, appended to body; the 28-bit cap is what lets four bytes
    // suffice.
    auto vlq = [&](uint64_t v) {
        v = std::min<uint64_t>(v, 0x0FFFFFFF);
        uint8_t b[4];
        int n = 0;
        do {
            b[n++] = v & 0x7F;
            v >>= 7;
        } while (v);
        for (int i = n - 1; i >= 0; --i)
            body.push_back(static_cast<uint8_t>(b[i] | (i ? 0x80 : 0)));
    };
    auto put = [&](uint64_t delta, const std::vector<uint8_t>& bytes) {
        vlq(delta);
        body.insert(body.end(), bytes.begin(), bytes.end());
    };
    if (!track.name.empty()) put(0, meta(0x03, track.name));
    put(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}); // 500000 us a quarter: 120 beats a minute
    uint64_t now = 0;
    for (const Timed& e : events) {
        // The sort above keeps e.tick at or after now, so the unsigned difference cannot wrap.
        put(e.tick - now, e.bytes);
        now = e.tick;
    }
    // ReadTrack refuses a track without this event.
    put(0, {0xFF, 0x2F, 0x00});

    std::vector<uint8_t> file;
    // 22 is the 14-byte MThd chunk plus the 8-byte MTrk chunk header.
    file.reserve(22 + body.size());
    // Writes the low bytes of v, highest first: be(480, 2) gives 0x01 0xE0.
    auto be = [&](uint32_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            file.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    for (char c : {'M', 'T', 'h', 'd'})
        file.push_back(static_cast<uint8_t>(c));
    be(6, 4);
    be(0, 2);   // format 0
    be(1, 2);   // one track
    be(480, 2); // ticks a quarter
    for (char c : {'M', 'T', 'r', 'k'})
        file.push_back(static_cast<uint8_t>(c));
    // The chunk length goes before the data, which is why the body is built in full first.
    be(static_cast<uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

} // namespace formats
