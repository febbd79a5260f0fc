#pragma once
// A song stream assembled record by record straight from the layout in docs/formats.md,
// independent of the library's writer: the oracle for the byte layout, and the base that the
// broken and the "other writer" streams are made from.
#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace songbytes {

inline const std::string lib = "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
inline const std::string noteList =
    "System.Collections.Generic.List`1[[OrgRecordManager+RecordClip+Note, " + lib + "]]";
inline const std::string eventList =
    "System.Collections.Generic.List`1[[OrgRecordManager+RecordClip+Event, " + lib + "]]";

struct Bytes {
    std::vector<uint8_t> b;
    // Lengths below 128 in two bytes (n | 0x80, 0): longer than needed, still valid.
    bool longPrefix = false;
    Bytes& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Bytes& i32(int32_t v) {
        for (int k = 0; k < 4; ++k)
            b.push_back(uint8_t(uint32_t(v) >> (8 * k)));
        return *this;
    }
    Bytes& f32(float v) { return i32(std::bit_cast<int32_t>(v)); }
    Bytes& str(const std::string& s) {
        uint32_t n = uint32_t(s.size());
        if (longPrefix && n < 128) {
            b.push_back(uint8_t(n | 0x80));
            b.push_back(0);
            b.insert(b.end(), s.begin(), s.end());
            return *this;
        }
        do {
            uint8_t c = n & 0x7F;
            n >>= 7;
            if (n) c |= 0x80;
            b.push_back(c);
        } while (n);
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
};

struct Note {
    int32_t midi;
    float time, duration;
};
// A text of the stream: null (an object-null record) or a string.
using Text = std::optional<std::string>;

struct Event {
    float time;
    Text name, value;
};

// Liberties another valid MS-NRBF writer may take with the same graph.
struct Liberties {
    bool reuseStrings = true;    // false: every string text gets a record of its own
    bool repeatMetadata = false; // every note and event carries its full class record
    bool longPrefix = false;
    bool offsetArrays = false; // arrays as the single-with-offset shape, lower bound 0
    // Class records without member types (kinds 2 and 3), the primitives raw, as a .NET writer
    // emits when it writes types only when needed.
    bool untyped = false;
    // Renumbers the ids of the layout, the library's included (0 = keep them).
    int32_t idStart = 0, idStep = 1;
    // Null records after the elements of both arrays: {record type, count}.
    std::vector<std::pair<uint8_t, int32_t>> spare;
};

struct Song {
    Text title = "";
    float length = 0;
    std::array<Text, 3> meta{"", "", ""};
    std::vector<Note> notes;
    std::vector<Event> events;
    // Another valid writer's liberties: lists with spare, null slots and a non-zero change counter.
    int32_t noteCapacity = -1, eventCapacity = -1;
    int32_t version = 0;
    Liberties liberties;
};

// The stream as docs/formats.md lays it out: header, library 2, root 1, strings as met, lists,
// arrays, elements.
inline std::vector<uint8_t> Prescribed(const Song& s) {
    const Liberties& liberty = s.liberties;
    Bytes o;
    o.longPrefix = liberty.longPrefix;
    // Ids are counted as laid out and written through this renumbering.
    auto id = [&](int32_t n) {
        return liberty.idStart == 0 ? n : liberty.idStart + (n - 1) * liberty.idStep;
    };
    int32_t next = 3;
    std::map<std::string, int32_t> strings;
    auto text = [&](const Text& maybe) {
        if (!maybe) {
            o.u8(10);
            return;
        }
        const std::string& t = *maybe;
        auto it = strings.find(t);
        if (liberty.reuseStrings && it != strings.end()) {
            o.u8(9).i32(id(it->second));
        } else {
            strings[t] = next;
            o.u8(6).i32(id(next++)).str(t);
        }
    };
    auto nulls = [&](int32_t n) {
        if (n == 1) o.u8(10);
        if (n > 1 && n < 256) o.u8(13).u8(uint8_t(n));
        if (n >= 256) o.u8(14).i32(n);
    };
    const int32_t libId = id(2);
    o.u8(0).i32(id(1)).i32(-1).i32(1).i32(0);
    o.u8(12).i32(libId).str(lib);
    o.u8(liberty.untyped ? 3 : 5).i32(id(1)).str("OrgRecordManager+RecordClip").i32(8);
    for (auto m : {"onDeleted", "name", "clipLength", "meta1", "meta2", "meta3", "notes", "events"})
        o.str(m);
    if (!liberty.untyped) {
        for (uint8_t t : {4, 1, 0, 1, 1, 1, 3, 3})
            o.u8(t);
        o.str("OrgRecordManager+ORG_KEY_PRESS_VOID_EVENT").i32(libId).u8(11).str(noteList).str(eventList);
    }
    o.i32(libId);
    o.u8(10);
    text(s.title);
    o.f32(s.length);
    for (const Text& m : s.meta)
        text(m);
    const int32_t noteListId = next++, eventListId = next++;
    o.u8(9).i32(id(noteListId)).u8(9).i32(id(eventListId));
    const int32_t noteArrayId = next++, eventArrayId = next++;
    auto list = [&](int32_t listId, const std::string& cls, const std::string& arrayCls, int32_t arrayId,
                    size_t size) {
        o.u8(liberty.untyped ? 2 : 4)
            .i32(id(listId))
            .str(cls)
            .i32(3)
            .str("_items")
            .str("_size")
            .str("_version");
        if (!liberty.untyped) o.u8(4).u8(0).u8(0).str(arrayCls).i32(libId).u8(8).u8(8);
        o.u8(9).i32(id(arrayId)).i32(int32_t(size)).i32(s.version);
    };
    list(noteListId, noteList, "OrgRecordManager+RecordClip+Note[]", noteArrayId, s.notes.size());
    list(eventListId, eventList, "OrgRecordManager+RecordClip+Event[]", eventArrayId, s.events.size());
    const int32_t firstNote = next;
    next += int32_t(s.notes.size());
    const int32_t firstEvent = next;
    next += int32_t(s.events.size());
    auto array = [&](int32_t arrayId, const std::string& cls, int32_t first, size_t size, int32_t capacity) {
        int32_t length = capacity < 0 ? int32_t(size) : capacity;
        for (const auto& run : liberty.spare)
            length += run.second;
        o.u8(7).i32(id(arrayId)).u8(liberty.offsetArrays ? 3 : 0).i32(1).i32(length);
        if (liberty.offsetArrays) o.i32(0);
        o.u8(4).str(cls).i32(libId);
        for (size_t i = 0; i < size; ++i)
            o.u8(9).i32(id(first + int32_t(i)));
        if (capacity >= 0) nulls(capacity - int32_t(size));
        for (const auto& [record, count] : liberty.spare) {
            o.u8(record);
            if (record == 13) o.u8(uint8_t(count));
            if (record == 14) o.i32(count);
        }
    };
    array(noteArrayId, "OrgRecordManager+RecordClip+Note", firstNote, s.notes.size(), s.noteCapacity);
    array(eventArrayId, "OrgRecordManager+RecordClip+Event", firstEvent, s.events.size(), s.eventCapacity);
    for (size_t i = 0; i < s.notes.size(); ++i) {
        const int32_t noteId = id(firstNote + int32_t(i));
        if (i == 0 || liberty.repeatMetadata) {
            o.u8(liberty.untyped ? 3 : 5)
                .i32(noteId)
                .str("OrgRecordManager+RecordClip+Note")
                .i32(3)
                .str("midi")
                .str("time")
                .str("duration");
            if (!liberty.untyped) o.u8(0).u8(0).u8(0).u8(8).u8(11).u8(11);
            o.i32(libId);
        } else {
            o.u8(1).i32(noteId).i32(id(firstNote));
        }
        o.i32(s.notes[i].midi).f32(s.notes[i].time).f32(s.notes[i].duration);
    }
    for (size_t i = 0; i < s.events.size(); ++i) {
        const int32_t eventId = id(firstEvent + int32_t(i));
        if (i == 0 || liberty.repeatMetadata) {
            o.u8(liberty.untyped ? 3 : 5)
                .i32(eventId)
                .str("OrgRecordManager+RecordClip+Event")
                .i32(3)
                .str("time")
                .str("name")
                .str("value");
            if (!liberty.untyped) o.u8(0).u8(1).u8(1).u8(11);
            o.i32(libId);
        } else {
            o.u8(1).i32(eventId).i32(id(firstEvent));
        }
        o.f32(s.events[i].time);
        text(s.events[i].name);
        text(s.events[i].value);
    }
    o.u8(11);
    return o.b;
}

} // namespace songbytes
