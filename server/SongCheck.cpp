#include "SongCheck.h"

#include <cmath>
#include <mutex>

#include "ServiceRules.h"
#include "recording/RecordClip.h"

namespace service {

namespace {

bool InSong(double time, double length) {
    return std::isfinite(time) && time >= -ServiceRules::songTimeSlack &&
           time <= length + ServiceRules::songTimeSlack;
}

// What makes a song one that a player can play to its end: a length of seconds, and notes and
// events inside it. The first problem found, or nothing.
const char* Problem(const navaz::RecordClip& clip) {
    double length = clip.clipLength;
    if (!std::isfinite(length) || length < 0 || length > ServiceRules::maxSongLength)
        return "its length is not a number of seconds from 0 to 21600";
    for (const auto& note : clip.notes) {
        if (!InSong(note.time, length)) return "a note lies outside the song's length";
        if (!std::isfinite(note.duration) || note.duration < 0) return "a note's duration is not a length";
        if (!InSong(double(note.time) + double(note.duration), length))
            return "a note is held past the song's end";
        if (note.midi < ServiceRules::minNoteNumber || note.midi > ServiceRules::maxNoteNumber)
            return "a note number is far outside the keyboard";
    }
    for (const auto& event : clip.events) {
        if (!InSong(event.time, length)) return "an event lies outside the song's length";
    }
    return nullptr;
}

} // namespace

std::optional<UploadFacts> SongCheck::Inspect(std::string_view bytes, std::string& why) {
    // The codec is written for the app's main thread; uploads arrive on many threads.
    static std::mutex codecLock;
    std::lock_guard lock(codecLock);
    try {
        auto clip = navaz::RecordClip::Parse(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        if (const char* problem = Problem(clip)) {
            why = problem;
            return std::nullopt;
        }
        return UploadFacts{int64_t(clip.notes.size()), double(clip.clipLength)};
    } catch (const std::exception& error) {
        why = error.what();
    } catch (...) {
        why = "it does not decode";
    }
    return std::nullopt;
}

} // namespace service
