/*
 * Turns a song into a .NET binary object stream and back, and keeps such streams as files in a
 * local folder. Writing builds an object graph from the clip's fields and serialises it; reading
 * parses the bytes into a graph, which a reader class then walks by member name, checking types as
 * it goes. Bad content travels as a thrown ParseError, which loading from disk turns into an empty
 * result. The clip's file id ties the disk calls together: saving needs a bare file name, while
 * loading sets the path it read, which removal needs in absolute form.
 */
#include "recording/RecordClip.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "base/AtomicFile.h"
#include "base/ServiceRegistry.h"
#include "formats/NrbfDotNet.h"
#include "formats/NrbfReader.h"
#include "formats/NrbfWriter.h"

namespace navaz {

namespace {

using formats::MemberType;
using formats::NrbfGraph;
using formats::NrbfValue;
using formats::PrimitiveType;

// These names are part of the file format: GetBytes writes them into the stream and the reader's
// class checks are given the same constants. A changed character here would affect both new files
// and the reading of existing ones.
constexpr std::string_view library = "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
constexpr std::string_view clipClass = "OrgRecordManager+RecordClip";
constexpr std::string_view deletedEventClass = "OrgRecordManager+ORG_KEY_PRESS_VOID_EVENT";
constexpr std::string_view noteClass = "OrgRecordManager+RecordClip+Note";
constexpr std::string_view eventClass = "OrgRecordManager+RecordClip+Event";
constexpr std::string_view noteArrayClass = "OrgRecordManager+RecordClip+Note[]";
constexpr std::string_view eventArrayClass = "OrgRecordManager+RecordClip+Event[]";
// The element type's full name sits inside the list's own name, so this text repeats noteClass and
// library by hand and must change together with them.
constexpr std::string_view noteListClass =
    "System.Collections.Generic.List`1[[OrgRecordManager+RecordClip+Note, Assembly-CSharp, Version=0.0.0.0, "
    "Culture=neutral, PublicKeyToken=null]]";
constexpr std::string_view eventListClass =
    "System.Collections.Generic.List`1[[OrgRecordManager+RecordClip+Event, Assembly-CSharp, Version=0.0.0.0, "
    "Culture=neutral, PublicKeyToken=null]]";
// One shape serves both directions: ClipReader checks a stream's list against it and GetBytes
// builds its list from it, so the two can't drift apart.
constexpr formats::ListShape noteList{noteListClass, noteArrayClass, noteClass, library};
constexpr formats::ListShape eventList{eventListClass, eventArrayClass, eventClass, library};

// The song's primitive members, for streams whose class records leave out member types.
constexpr formats::KnownMember clipMembers[] = {{"clipLength", PrimitiveType::Single}};
constexpr formats::KnownMember noteMembers[] = {
    {"midi", PrimitiveType::Int32}, {"time", PrimitiveType::Single}, {"duration", PrimitiveType::Single}};
constexpr formats::KnownMember eventMembers[] = {{"time", PrimitiveType::Single}};
// The list classes carry an empty library because they are system types; GetBytes likewise
// declares them with SystemClass instead of the song's library id.
constexpr formats::KnownClass songClasses[] = {
    {clipClass, library, clipMembers},          {noteListClass, {}, formats::listMembers},
    {eventListClass, {}, formats::listMembers}, {noteClass, library, noteMembers},
    {eventClass, library, eventMembers},
};

// Song files far beyond any recording are refused before they are read.
constexpr size_t maxSongFileBytes = 64u << 20;

// Throwing lets the reading code below use each value straight away, with no result to pass up
// through every call.
[[noreturn]] void Fail(const std::string& message) {
    throw RecordClip::ParseError("not a song: " + message);
}

// Bridges the two error styles: a failed Result becomes a ParseError with the same message, a good
// one gives up its value by move.
template <typename T> T Take(base::Result<T> result) {
    if (!result) Fail(result.Error().message);
    return *std::move(result);
}

// Walks one parsed graph and copies a clip out of it. It holds the graph by reference, so the
// graph must outlive the reader; the finished clip owns its own strings and lists.
class ClipReader {
  public:
    explicit ClipReader(const NrbfGraph& graph) : graph(graph) {}

    // The root's class is checked first, since the member lookups that follow make sense only on a
    // song object. Any missing member or wrong type ends the whole read, so no partly filled clip
    // is returned.
    RecordClip Read() {
        RecordClip clip;
        const uint32_t root = graph.root;
        if (auto is = formats::RequireClass(graph, root, clipClass, library, "the root object"); !is)
            Fail(is.Error().message);
        if (!Member(root, "onDeleted", "the song").IsNull()) Fail("onDeleted is not null");
        clip.name = Text(Member(root, "name", "the song"), "name");
        clip.clipLength = Single(Member(root, "clipLength", "the song"), "clipLength");
        clip.meta1 = Text(Member(root, "meta1", "the song"), "meta1");
        clip.meta2 = Text(Member(root, "meta2", "the song"), "meta2");
        clip.meta3 = Text(Member(root, "meta3", "the song"), "meta3");

        formats::ListElements notes(graph, List(Member(root, "notes", "the song"), noteList, "notes"),
                                    noteList);
        const uint32_t noteCount = notes.Count();
        clip.notes.reserve(noteCount);
        // Elements nearly always share one class record: find the member positions once per class.
        uint32_t cachedClass = UINT32_MAX;
        // These positions belong to the class in cachedClass and hold only while a note shares it.
        // UINT32_MAX stands for no class yet, so the first note does the lookup.
        int midi = 0, time = 0, duration = 0;
        // With member types declared, a note's three values sit in the arena at fixed offsets.
        bool raw = false;
        uint32_t midiAt = 0, timeAt = 0, durationAt = 0;
        for (uint32_t i = 0; i < noteCount; ++i) {
            const uint32_t note = Take(notes.At(i, "note"));
            if (graph.objects[note].Info() != cachedClass) {
                midi = Index(note, "midi", "a note");
                time = Index(note, "time", "a note");
                duration = Index(note, "duration", "a note");
                cachedClass = graph.objects[note].Info();
                const formats::ClassInfo& info = graph.classes[cachedClass];
                auto is = [&](int m, PrimitiveType t) { return info.memberTypes[size_t(m)].primitive == t; };
                // The raw copy checks no types, so it is allowed only when all three members are
                // declared with exactly the expected ones. Otherwise the checked path below runs
                // and names the member that doesn't fit.
                raw = info.rawPrimitives && is(midi, PrimitiveType::Int32) &&
                      is(time, PrimitiveType::Single) && is(duration, PrimitiveType::Single);
                if (raw) {
                    // The offsets are looked up, not assumed to be 0, 4 and 8 as GetBytes writes
                    // them, because members are found by name and a stream may declare them in
                    // another order.
                    midiAt = info.slotOffsets[size_t(midi)];
                    timeAt = info.slotOffsets[size_t(time)];
                    durationAt = info.slotOffsets[size_t(duration)];
                }
            }
            RecordClip::Note n;
            if (raw) {
                const uint8_t* values = graph.RawValues(note);
                // memcpy is used because a byte pointer into the arena need not be aligned for an
                // int or a float.
                std::memcpy(&n.midi, values + midiAt, 4);
                std::memcpy(&n.time, values + timeAt, 4);
                std::memcpy(&n.duration, values + durationAt, 4);
            } else {
                n.midi = Int32(graph.Member(note, size_t(midi)), "midi");
                n.time = Single(graph.Member(note, size_t(time)), "time");
                n.duration = Single(graph.Member(note, size_t(duration)), "duration");
            }
            clip.notes.push_back(n);
        }

        formats::ListElements events(graph, List(Member(root, "events", "the song"), eventList, "events"),
                                     eventList);
        const uint32_t eventCount = events.Count();
        clip.events.reserve(eventCount);
        // Forgets the notes' class, so the first event looks up its own positions: `time` still
        // holds the index used for notes, and name and value are 0.
        cachedClass = UINT32_MAX;
        int name = 0, value = 0;
        for (uint32_t i = 0; i < eventCount; ++i) {
            const uint32_t event = Take(events.At(i, "event"));
            if (graph.objects[event].Info() != cachedClass) {
                time = Index(event, "time", "an event");
                name = Index(event, "name", "an event");
                value = Index(event, "value", "an event");
                cachedClass = graph.objects[event].Info();
            }
            RecordClip::Event e;
            // Events have no raw path, since two of their three members are strings, which are
            // separate objects in the graph.
            e.time = Single(graph.Member(event, size_t(time)), "time");
            e.name = Text(graph.Member(event, size_t(name)), "name");
            e.value = Text(graph.Member(event, size_t(value)), "value");
            clip.events.push_back(std::move(e));
        }
        return clip;
    }

  private:
    const NrbfGraph& graph;

    // A missing member fails the song instead of giving a default value. The result is therefore
    // never negative, which makes the size_t casts at the callers valid.
    int Index(uint32_t object, std::string_view name, const char* owner) const {
        const int index = graph.MemberIndex(object, name);
        if (index < 0) Fail(std::string(owner) + " has no member \"" + std::string(name) + "\"");
        return index;
    }

    // Searches by name on each call, which suits the single root object; the note and event loops
    // keep the indices from Index instead.
    NrbfValue Member(uint32_t object, std::string_view name, const char* owner) const {
        return graph.Member(object, size_t(Index(object, name, owner)));
    }

    // Null gives nullopt and an empty string gives an empty text. GetBytes keeps the same
    // distinction, so a round trip doesn't blur them.
    RecordClip::Text Text(const NrbfValue& v, const char* what) const {
        if (v.IsNull()) return std::nullopt;
        if (!v.IsObject() || graph.objects[v.object].Kind() != formats::ObjectKind::String)
            Fail(std::string(what) + " is not a string");
        return std::string(graph.Text(v.object));
    }

    // The type must match exactly, with no conversion: a whole number stored as Int32 is refused
    // here even though it would fit a float.
    static float Single(const NrbfValue& v, const char* what) {
        if (!v.Is(PrimitiveType::Single)) Fail(std::string(what) + " is not a Single");
        return v.AsSingle();
    }

    static int32_t Int32(const NrbfValue& v, const char* what) {
        if (!v.Is(PrimitiveType::Int32)) Fail(std::string(what) + " is not an Int32");
        return v.AsInt32();
    }

    formats::ListItems List(const NrbfValue& v, const formats::ListShape& shape,
                            std::string_view what) const {
        return Take(formats::ReadList(graph, v, shape, formats::ListVersion::Required, what));
    }
};

// Uses the file's birth time, or its modification time where no birth time is available, or the
// present moment if statx fails. A date is thus returned in every case.
std::chrono::system_clock::time_point CreationTime(const std::filesystem::path& path) {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) == 0) {
        // Asking for the birth time doesn't guarantee it: the returned mask tells whether the file
        // system supplied it.
        const auto& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
        return std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
    }
    return std::chrono::system_clock::now();
}

} // namespace

// The listener is stored under the token that is returned, and the counter moves on afterwards, so
// a later subscription doesn't get an earlier one's token.
int RecordClip::DeletedEvent::Subscribe(std::function<void()> listener) {
    listeners.emplace_back(nextToken, std::move(listener));
    return nextToken++;
}

// An unknown or already removed token matches nothing and is harmless. The remaining listeners
// keep their order.
void RecordClip::DeletedEvent::Unsubscribe(int token) {
    std::erase_if(listeners, [token](const auto& l) { return l.first == token; });
}

// Works from a snapshot of tokens, because a listener may subscribe or unsubscribe while it runs
// and so move the vector's elements. With tokens 1, 2 and 3, if listener 1 removes 2, then 2 is
// skipped and 3 still runs. A listener added during the call waits for the next Raise.
void RecordClip::DeletedEvent::Raise() {
    std::vector<int> tokens;
    for (const auto& l : listeners)
        tokens.push_back(l.first);
    for (int token : tokens) {
        auto it = std::find_if(listeners.begin(), listeners.end(),
                               [token](const auto& l) { return l.first == token; });
        if (it == listeners.end()) continue; // unsubscribed by an earlier listener
        // Calls a copy: a listener that unsubscribes itself would otherwise destroy the function
        // object being executed.
        auto listener = it->second;
        listener();
    }
}

size_t RecordClip::DeletedEvent::Count() const {
    return listeners.size();
}

// Empties the recorded content only. The name, the meta texts, the file id and the listeners stay
// as they were.
void RecordClip::Clear() {
    clipLength = 0;
    notes.clear();
    events.clear();
}

// Appends without sorting and leaves clipLength alone, so time order and the length are up to the
// caller.
void RecordClip::AddNote(const Note& note) {
    notes.push_back(note);
}

void RecordClip::AddEvent(const Event& event) {
    events.push_back(event);
}

// Compares exactly the fields that GetBytes stores. The file id and date are left out, so a saved
// clip equals its loaded copy though loading changes both. Null and empty texts count as
// different, and so does another order of notes.
bool RecordClip::SameSong(const RecordClip& other) const {
    return name == other.name && clipLength == other.clipLength && meta1 == other.meta1 &&
           meta2 == other.meta2 && meta3 == other.meta3 && notes == other.notes && events == other.events;
}

std::vector<uint8_t> RecordClip::GetBytes() const {
    NrbfGraph g;
    const int32_t lib = g.AddLibrary(std::string(library));
    // The order of this list fixes the member numbers used with SetMember below: onDeleted is 0,
    // name is 1, and so on up to events at 7. Moving an entry means renumbering those calls.
    const uint32_t clipInfo =
        g.AddClass(formats::MakeClass(clipClass, lib,
                                      {{"onDeleted", MemberType::Class(std::string(deletedEventClass), lib)},
                                       {"name", MemberType::String()},
                                       {"clipLength", MemberType::Primitive(PrimitiveType::Single)},
                                       {"meta1", MemberType::String()},
                                       {"meta2", MemberType::String()},
                                       {"meta3", MemberType::String()},
                                       {"notes", MemberType::SystemClass(std::string(noteListClass))},
                                       {"events", MemberType::SystemClass(std::string(eventListClass))}}));
    const uint32_t noteListInfo = formats::AddListClass(g, noteList, lib);
    const uint32_t eventListInfo = formats::AddListClass(g, eventList, lib);
    const uint32_t noteInfo =
        g.AddClass(formats::MakeClass(noteClass, lib,
                                      {{"midi", MemberType::Primitive(PrimitiveType::Int32)},
                                       {"time", MemberType::Primitive(PrimitiveType::Single)},
                                       {"duration", MemberType::Primitive(PrimitiveType::Single)}}));
    const uint32_t eventInfo =
        g.AddClass(formats::MakeClass(eventClass, lib,
                                      {{"time", MemberType::Primitive(PrimitiveType::Single)},
                                       {"name", MemberType::String()},
                                       {"value", MemberType::String()}}));
    // Room for one object per note and up to three per event, the event and its two strings, plus
    // the root, its texts and the lists. For 100 notes and 10 events that is 16 + 100 + 30 = 146.
    g.objects.reserve(16 + notes.size() + 3 * events.size());
    g.data.reserve(128 + 16 * notes.size() + 16 * events.size());

    const uint32_t root = g.NewClassObject(clipInfo);
    g.root = root;
    // A null text stays null (an object-null record), apart from the empty text.
    auto text = [&g](const Text& t) { return t ? NrbfValue::Object(g.NewString(*t)) : NrbfValue::Null(); };
    // Numbering starts at 1 because member 0, onDeleted, is not filled from the clip: listeners
    // live in memory and are not part of the song.
    g.SetMember(root, 1, text(name));
    g.SetMember(root, 2, NrbfValue::Single(clipLength));
    g.SetMember(root, 3, text(meta1));
    g.SetMember(root, 4, text(meta2));
    g.SetMember(root, 5, text(meta3));

    // The copy carries lists whose arrays are exactly as long as the lists and whose change
    // counters are 0.
    const auto [noteListObject, noteArray] =
        formats::NewList(g, noteListInfo, noteList, lib, notes.size(), notes.size(), 0);
    const auto [eventListObject, eventArray] =
        formats::NewList(g, eventListInfo, eventList, lib, events.size(), events.size(), 0);
    // The lists can be linked before their arrays are filled, because the graph refers to objects
    // by index.
    g.SetMember(root, 6, NrbfValue::Object(noteListObject));
    g.SetMember(root, 7, NrbfValue::Object(eventListObject));
    for (size_t i = 0; i < notes.size(); ++i) {
        const uint32_t n = g.NewClassObject(noteInfo);
        // The pointer is fetched afresh for each note, since creating an object may grow the arena
        // and move its bytes.
        uint8_t* values = g.RawValues(n); // midi, time, duration: 4 bytes each, in order
        std::memcpy(values, &notes[i].midi, 4);
        std::memcpy(values + 4, &notes[i].time, 4);
        std::memcpy(values + 8, &notes[i].duration, 4);
        g.SetElement(noteArray, i, NrbfValue::Object(n));
    }
    for (size_t i = 0; i < events.size(); ++i) {
        const uint32_t e = g.NewClassObject(eventInfo);
        g.SetMember(e, 0, NrbfValue::Single(events[i].time));
        g.SetMember(e, 1, text(events[i].name));
        g.SetMember(e, 2, text(events[i].value));
        g.SetElement(eventArray, i, NrbfValue::Object(e));
    }
    return formats::NrbfWriter::Write(g);
}

// Fails with ParseError at either stage, for bytes that are no valid stream and for a valid stream
// that holds no song. The graph is local, which is enough because the reader copies everything
// out.
RecordClip RecordClip::Parse(std::span<const uint8_t> bytes) {
    const auto graph = formats::NrbfReader::Read(bytes, songClasses);
    if (!graph) throw ParseError("not a song: " + graph.Error().message);
    return ClipReader(*graph).Read();
}

// Only composes the path and creates nothing; the wiring is looked up on each call, so a changed
// data folder takes effect at once.
std::filesystem::path RecordClip::LocalFolder() {
    return base::ServiceRegistry::CurrentOrDefault<Wiring>().dataFolder / "localSongs";
}

// Returns paths in whatever order the directory yields them, so callers that need an order must
// sort. A folder that can't be made gives an empty list, and an error on the way gives the files
// found so far.
std::vector<std::filesystem::path> RecordClip::ListLocal() {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path folder = LocalFolder();
    if (!base::AtomicFile::MakePrivateFolder(folder)) return files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code typeError;
        // The type check has its own error code, so one entry that can't be examined is skipped
        // without ending the loop, which stops on `error`.
        if (!it->is_regular_file(typeError) || it->path().extension() == ".tmp") continue;
        files.push_back(it->path());
    }
    return files;
}

// Has three outcomes: true when the file was written, false when that id is already taken, in
// which case the existing file is kept, and an error for a bad id or a failed write. The id itself
// stays a bare name after saving.
base::Result<bool> RecordClip::SaveInLocal(RecordClip& clip) {
    const std::filesystem::path folder = LocalFolder();
    if (auto made = base::AtomicFile::MakePrivateFolder(folder); !made)
        return base::Error{made.Error().kind,
                           "cannot create the song folder " + folder.string() + ": " + made.Error().message};
    // The name is the recorder's own (an MD5 in hex), never a path.
    const std::string& id = clip.localFileId;
    // Keeps the path directly inside the folder: "../x" fails on its slash. An embedded zero byte
    // is refused because system calls would cut the name there.
    if (id.empty() || id == "." || id == ".." || id.find('/') != std::string::npos ||
        id.find('\0') != std::string::npos)
        return base::Error{base::ErrorKind::Invalid, "not a song file name: \"" + id + "\""};
    const std::filesystem::path path = folder / id;
    std::error_code exists;
    // symlink_status doesn't follow links, so even a link with a missing target counts as taken.
    // Checking first also spares building the bytes for a song already stored.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, exists))) return false;
    const std::vector<uint8_t> bytes = clip.GetBytes();
    const auto written = base::AtomicFile::Write(path, bytes, base::AtomicReplace::KeepExisting);
    // A file that appeared after the check above shows up here, and gets the same answer as one
    // that was there before.
    if (!written && written.Error().kind == base::ErrorKind::Exists) return false;
    if (!written)
        return base::Error{written.Error().kind,
                           "cannot write the song file " + path.string() + ": " + written.Error().message};
    clip.localDateTime = std::chrono::system_clock::now();
    return true;
}

// A missing file, an unreadable or oversized one and one that is no song all give nullopt, so the
// caller can't tell them apart.
std::optional<RecordClip> RecordClip::LocalInLoad(const std::filesystem::path& path) {
    // Made if missing; a folder that cannot be made shows in what follows.
    (void)base::AtomicFile::MakePrivateFolder(LocalFolder());
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    // The limit is 64 * 1,048,576 = 67,108,864 bytes. It applies to files only; Parse itself takes
    // a span of any length.
    const auto bytes = base::AtomicFile::ReadAll(path, maxSongFileBytes);
    if (!bytes) return std::nullopt;
    try {
        RecordClip clip = Parse(*bytes);
        // The id becomes the path, which RemoveInLocal uses to find the file. SaveInLocal refuses
        // such an id because of its slashes, so saving this clip again needs a new bare name.
        clip.localFileId = path.string();
        clip.localDateTime = CreationTime(path);
        return clip;
    } catch (const ParseError&) {
        return std::nullopt;
    }
}

// Deletes the file behind a loaded clip and then tells the listeners. It returns false, with no
// listener called, if the id is empty or relative, names no regular file, or the removal fails.
bool RecordClip::RemoveInLocal(RecordClip& clip) {
    (void)base::AtomicFile::MakePrivateFolder(LocalFolder());
    // A loaded clip holds its full path; a fresh recording's bare name names no file.
    const std::filesystem::path path(clip.localFileId);
    std::error_code error;
    if (clip.localFileId.empty() || !path.is_absolute() || !std::filesystem::is_regular_file(path, error))
        return false;
    // remove returns false without an error when the file has vanished in the meantime, so that
    // case also ends here and raises no event.
    if (!std::filesystem::remove(path, error) || error) return false;
    clip.onDeleted.Raise();
    return true;
}

} // namespace navaz
