#pragma once
// A song: timed key notes, timed events, a title and a length, and its byte form (an MS-NRBF
// graph) that is the one format of song files, uploads and downloads. Also the folder of song
// files on the device.
//
// Main thread only. Parse is the one operation that throws (ParseError); the folder operations
// report through their results.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace navaz {

class RecordClip {
  public:
    // A stored text. A file may hold null where a text stands, and null is kept apart from the
    // empty text so that a file read and written again keeps its bytes; most readers want the
    // text either way (TextOf).
    using Text = std::optional<std::string>;
    static std::string_view TextOf(const Text& text) {
        return text ? std::string_view(*text) : std::string_view();
    }

    struct Note {
        int32_t midi = 0;   // keyboard key number (midiNumber)
        float time = 0;     // seconds from the clip's start to the press
        float duration = 0; // seconds the key was held
        bool operator==(const Note&) const = default;
    };

    struct Event {
        float time = 0;
        Text name = ""; // "SAZ", "RITM", "ACORD", "PAD", "ACT", "PITCH", "KEYSCROLL"
        Text value = "";
        bool operator==(const Event&) const = default;
    };

    class ParseError : public std::runtime_error {
      public:
        using std::runtime_error::runtime_error;
    };

    // Listeners of onDeleted; safe to subscribe or unsubscribe from inside a listener.
    class DeletedEvent {
      public:
        int Subscribe(std::function<void()> listener);
        void Unsubscribe(int token);
        void Raise();
        size_t Count() const;

      private:
        std::vector<std::pair<int, std::function<void()>>> listeners;
        int nextToken = 1;
    };

    DeletedEvent onDeleted;
    bool asOnlineClip = false;
    int64_t onlineClipId = 0;
    int64_t accountId = 0;
    // The author's avatar as its JSON text, so that the song model needs nothing of the online
    // client; the song rows turn it into an Avatar.
    std::string accountAvatar;
    std::string nickname;
    float avgRate = 0;
    int32_t rates = 0;
    std::string localFileId;
    std::chrono::system_clock::time_point localDateTime{};
    Text name = "";
    float clipLength = 0;
    Text meta1 = "";
    Text meta2 = "";
    Text meta3 = "";
    std::vector<Note> notes;
    std::vector<Event> events;

    void Clear();
    void AddNote(const Note& note);
    void AddEvent(const Event& event);

    std::vector<uint8_t> GetBytes() const;
    static RecordClip Parse(std::span<const uint8_t> bytes);

    // The song folder is "localSongs" inside the data folder of the current scene's registry
    // (see docs/engine.md).
    struct Wiring {
        std::filesystem::path dataFolder;
    };
    static std::filesystem::path LocalFolder();

    // The song files of the folder, in no particular order (a save's temporary file is not one).
    static std::vector<std::filesystem::path> ListLocal();

    // True once written; false, with nothing written, when a file of that name exists; a failure
    // when the folder or the file cannot be written or localFileId is no plain file name (a
    // thrown error here would end the recorder's stop half-way, with the recording state stuck).
    static base::Result<bool> SaveInLocal(RecordClip& clip);
    static std::optional<RecordClip> LocalInLoad(const std::filesystem::path& path);
    static bool RemoveInLocal(RecordClip& clip);

    // The stored fields equal (title, length, reserved texts, notes, events).
    bool SameSong(const RecordClip& other) const;
};

} // namespace navaz
