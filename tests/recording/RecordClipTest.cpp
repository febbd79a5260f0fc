/*
 * Checks how RecordClip turns a song into an NRBF stream and back, and which streams Parse
 * refuses. A songbytes::Song describes a song; MakeClip builds its clip and songbytes::Prescribed
 * its bytes, and the tests compare GetBytes with those bytes, or Parse them and compare clips with
 * SameSong. Unusual streams come from the Song's capacities and liberties, from Replaced patching
 * a good stream, from records spelled out by hand, or from an NrbfGraph. Error tests look for a
 * piece of the ParseError message, so rewording the parser's messages can break them. One test
 * stands apart and covers unsubscribing from onDeleted during Raise.
 */
#include "recording/RecordClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/SongBytes.h"
#include "formats/NrbfWriter.h"

using navaz::RecordClip;

namespace {

// Takes over the title, length, metadata, notes and events. The Song's capacities, version and
// liberties are dropped, so a stream written with them can still be expected to equal this clip
// under SameSong.
RecordClip MakeClip(const songbytes::Song& s) {
    RecordClip clip;
    clip.name = s.title;
    clip.clipLength = s.length;
    clip.meta1 = s.meta[0];
    clip.meta2 = s.meta[1];
    clip.meta3 = s.meta[2];
    for (const auto& n : s.notes)
        clip.AddNote({n.midi, n.time, n.duration});
    for (const auto& e : s.events)
        clip.AddEvent({e.time, e.name, e.value});
    return clip;
}

// Outside ASCII, so its length in bytes differs from its length in characters; the length prefix
// in the stream counts bytes.
const std::string persianTitle = "آهنگ من - نسخه‌ی یکم";

// The order matters to the tests, which look at events[3] and events[5] and append further events
// as 6 and 7. Two notes start together at 0.5, one has a negative midi value, and the last ends at
// 11.0 + 1.5 = 12.5, exactly the clip's length. The pair "RITM", "dambuk" occurs twice so that a
// writer can refer back to the first strings.
songbytes::Song Typical() {
    songbytes::Song s;
    s.title = persianTitle;
    s.length = 12.5f;
    s.notes = {{19, 0.0f, 0.25f}, {23, 0.5f, 0.125f}, {26, 0.5f, 1.0f}, {-3, 11.0f, 1.5f}};
    s.events = {{0.0f, "SAZ", "piano"},   {0.1f, "RITM", "dambuk"}, {2.0f, "PITCH", "1.02"},
                {3.0f, "RITM", "dambuk"}, {4.0f, "ACT", "STOP"},    {5.0f, "KEYSCROLL", "0.3333333"}};
    return s;
}

// Swaps the first match of from for to, which may be longer or shorter; no length or count
// elsewhere in the stream is adjusted. Patterns therefore need enough neighbouring bytes to hit
// the intended place first. A pattern that is not found records a failure and returns the bytes
// unchanged.
std::vector<uint8_t> Replaced(std::vector<uint8_t> bytes, const std::string& from, const std::string& to) {
    // The cast matters where char is signed: 0xFF in the pattern would otherwise be -1 and never
    // equal the byte 255.
    auto it = std::search(bytes.begin(), bytes.end(), from.begin(), from.end(),
                          [](uint8_t a, char b) { return a == uint8_t(b); });
    EXPECT_NE(it, bytes.end()) << from;
    if (it == bytes.end()) return bytes;
    const size_t at = size_t(it - bytes.begin());
    bytes.erase(bytes.begin() + at, bytes.begin() + at + from.size());
    bytes.insert(bytes.begin() + at, to.begin(), to.end());
    return bytes;
}

// Built from a range so that zero bytes are kept; a string made from a plain literal would end at
// the first one.
std::string Str(std::initializer_list<uint8_t> b) {
    return std::string(b.begin(), b.end());
}

} // namespace

TEST(RecordClipBytes, MatchTheDocumentedRecordSequence) {
    // The layout of docs/formats.md, "Song file", as songbytes::Prescribed assembles it.
    songbytes::Song empty;
    songbytes::Song titled;
    titled.title = "Sultan";
    titled.length = 3.0f;
    titled.notes = {{19, 0.0f, 0.5f}, {20, 1.0f, 0.5f}};
    // The first two events share both texts, so the second one tests references to strings already
    // written.
    titled.events = {{0.0f, "RITM", "r1"}, {1.0f, "RITM", "r1"}, {2.0f, "ACT", "STOP"}};
    songbytes::Song untitled = titled;
    // An empty title is the same text as the empty metadata and so shares its string record, which
    // shifts the ids that follow.
    untitled.title = "";
    songbytes::Song longTitle;
    longTitle.title = std::string(200, 'x');
    songbytes::Song typical = Typical();
    for (const auto* song : {&empty, &titled, &untitled, &longTitle, &typical}) {
        EXPECT_EQ(MakeClip(*song).GetBytes(), songbytes::Prescribed(*song))
            << "title: " << song->title.value_or("(null)");
    }
}

TEST(RecordClipBytes, HeaderLibraryAndStringIds) {
    const auto bytes = RecordClip().GetBytes();
    // Record type 0, then four little-endian 32-bit integers: root id 1, header id -1, major
    // version 1 and minor version 0, together 1 + 4 * 4 = 17 bytes.
    const std::vector<uint8_t> header = {0x00, 0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0x01, 0,    0, 0, 0, 0,    0,    0};
    // After the header come 6 bytes of library record (type, four-byte id, one-byte length) and 70
    // bytes of library name, ending at offset 23 + 70 = 93. Asserted first because the checks
    // below index into these bytes.
    ASSERT_GT(bytes.size(), 17u + 6 + 70);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
    EXPECT_EQ(bytes[17], 12);
    EXPECT_EQ(bytes[18], 2);
    // 0x46 is 70, the length of the library name, which fits a single prefix byte.
    EXPECT_EQ(bytes[22], 0x46);
    EXPECT_EQ(std::string(bytes.begin() + 23, bytes.begin() + 93), songbytes::lib);

    // Untitled: "" is record 3 and meta1..3 refer to it; titled: title 3, "" 4, references to 4.
    auto contains = [](const std::vector<uint8_t>& b, const std::string& s) {
        return std::search(b.begin(), b.end(), s.begin(), s.end(),
                           [](uint8_t x, char y) { return x == uint8_t(y); }) != b.end();
    };
    const std::string emptyAs3 = Str({6, 3, 0, 0, 0, 0});
    const std::string ref3 = Str({9, 3, 0, 0, 0});
    // The four zero bytes after the empty name are clipLength 0.0f. The three references are meta1
    // to meta3, and the last two point to the lists, which take ids 4 and 5.
    EXPECT_TRUE(contains(bytes, emptyAs3 + Str({0, 0, 0, 0}) + ref3 + ref3 + ref3 +
                                    Str({9, 4, 0, 0, 0, 9, 5, 0, 0, 0})));
    RecordClip titled;
    titled.name = "Sultan";
    const auto t = titled.GetBytes();
    const std::string ref4 = Str({9, 4, 0, 0, 0});
    // Here the title takes id 3, so the empty text first appears at meta1 as a record of its own
    // with id 4. That leaves two references to it, and the lists move on to ids 5 and 6.
    EXPECT_TRUE(contains(t, Str({6, 3, 0, 0, 0, 6}) + "Sultan" + Str({0, 0, 0, 0}) + Str({6, 4, 0, 0, 0, 0}) +
                                ref4 + ref4 + Str({9, 5, 0, 0, 0, 9, 6, 0, 0, 0})));
    // A title beyond 127 bytes has a two-byte length prefix (200 = 0xC8 0x01).
    RecordClip long_;
    long_.name = std::string(200, 'y');
    // The prefix holds seven bits per byte, lowest first: 200 is 72 + 1 * 128, so 72 with the
    // continuation bit set gives 0xC8, and 1 follows.
    EXPECT_TRUE(contains(long_.GetBytes(), Str({6, 3, 0, 0, 0, 0xC8, 0x01}) + std::string(200, 'y')));
}

TEST(RecordClipBytes, RoundTripKeepsEveryStoredField) {
    const RecordClip clip = MakeClip(Typical());
    const RecordClip back = RecordClip::Parse(clip.GetBytes());
    EXPECT_TRUE(back.SameSong(clip));
    EXPECT_EQ(back.name, persianTitle);
    ASSERT_EQ(back.events.size(), 6u);
    EXPECT_EQ(back.events[3].name, "RITM");
    EXPECT_EQ(back.events[5].value, "0.3333333");
    // The online flag, online id and local file id are not among the eight members of the stored
    // class, so they come back with their defaults. onDeleted is a member but is stored as null,
    // so the parsed clip has no subscribers.
    EXPECT_FALSE(back.asOnlineClip);
    EXPECT_EQ(back.onlineClipId, 0);
    EXPECT_TRUE(back.localFileId.empty());
    EXPECT_EQ(back.onDeleted.Count(), 0u);
    // Writing the parsed clip again gives identical bytes, so nothing that affects the stream was
    // lost or changed on the way.
    EXPECT_EQ(clip.GetBytes(), back.GetBytes());

    const RecordClip empty = RecordClip::Parse(RecordClip().GetBytes());
    EXPECT_TRUE(empty.notes.empty());
    EXPECT_TRUE(empty.events.empty());
    EXPECT_EQ(empty.name, "");
}

TEST(RecordClipBytes, OtherWritersListsWithSpareNullSlots) {
    // The counts sit around the limits of the null records: 1 needs no run at all, 255 is the
    // largest value a one-byte run count can hold, and 300 no longer fits it.
    for (int32_t spare : {1, 2, 255, 300}) {
        songbytes::Song s = Typical();
        // With 4 notes and 300 spare slots the array has 304 slots while the list's size stays 4;
        // the parser must go by the size and not turn the spare slots into notes.
        s.noteCapacity = int32_t(s.notes.size()) + spare;
        s.eventCapacity = int32_t(s.events.size()) + spare;
        // The list's version counter is no part of the song, so a value other than the usual one
        // must not affect the comparison.
        s.version = 17;
        const RecordClip back = RecordClip::Parse(songbytes::Prescribed(s));
        EXPECT_TRUE(back.SameSong(MakeClip(Typical()))) << spare;
    }
}

TEST(RecordClipBytes, OtherWritersLibertiesParseToTheSameSong) {
    using L = songbytes::Liberties;
    // Starts from default liberties and applies one change, so that each of these cases departs
    // from the usual form in the named respect alone.
    auto with = [](auto change) {
        L l;
        change(l);
        return l;
    };
    const std::pair<const char*, L> cases[] = {
        {"strings never reused", with([](L& l) { l.reuseStrings = false; })},
        {"metadata repeated per element", with([](L& l) { l.repeatMetadata = true; })},
        {"two-byte length prefixes", with([](L& l) { l.longPrefix = true; })},
        {"arrays with a lower bound", with([](L& l) { l.offsetArrays = true; })},
        {"class records without member types, primitives raw", with([](L& l) { l.untyped = true; })},
        {"untyped and metadata repeated per element", with([](L& l) {
             l.untyped = true;
             l.repeatMetadata = true;
         })},
        {"sparse ids counting down, root and library included", with([](L& l) {
             // The ids run 90000, 89993, 89986 and so on. A parser that expects small, rising or
             // consecutive ids would fail here.
             l.idStart = 90000;
             l.idStep = -7;
         })},
        {"several null runs of every kind", with([](L& l) {
             // Each pair is a null record type and the number of slots it covers: 10 is a single
             // null, 13 a run with a one-byte count and 14 a run with a four-byte count. Several
             // runs in a row must add up to the remaining slots of the array.
             l.spare = {{13, 2}, {10, 1}, {14, 3}, {14, 300}, {13, 255}};
         })},
        {"all at once", with([](L& l) {
             // Filled by position, so it depends on the order in which Liberties declares its
             // fields.
             l = {false, true, true, true, true, 40, 3, {{14, 1}, {10, 1}, {13, 9}}};
         })},
    };
    const RecordClip expected = MakeClip(Typical());
    for (const auto& [what, liberties] : cases) {
        songbytes::Song s = Typical();
        s.liberties = liberties;
        const auto bytes = songbytes::Prescribed(s);
        // If a liberty left the stream equal to the clip's own output, the case would pass without
        // testing anything.
        ASSERT_NE(bytes, expected.GetBytes()) << what;
        // Catching the error here keeps one refused stream from ending the loop, and names the
        // case in the failure.
        try {
            EXPECT_TRUE(RecordClip::Parse(bytes).SameSong(expected)) << what;
        } catch (const RecordClip::ParseError& e) {
            ADD_FAILURE() << what << ": " << e.what();
        }
    }
}

TEST(RecordClipBytes, NullTextsStayApartFromEmptyOnes) {
    songbytes::Song s = Typical();
    s.title = std::nullopt;
    s.meta[1] = std::nullopt;
    // These two become events 6 and 7 after the six of Typical: one with null name and value, the
    // other with a value that is present but empty.
    s.events.push_back({6.0f, std::nullopt, std::nullopt});
    s.events.push_back({7.0f, "PAD", ""});
    const auto bytes = songbytes::Prescribed(s);
    const RecordClip clip = RecordClip::Parse(bytes);
    EXPECT_EQ(clip.name, std::nullopt);
    EXPECT_EQ(clip.meta1, "");
    EXPECT_EQ(clip.meta2, std::nullopt);
    ASSERT_EQ(clip.events.size(), 8u);
    EXPECT_EQ(clip.events[6].name, std::nullopt);
    EXPECT_EQ(clip.events[6].value, std::nullopt);
    EXPECT_EQ(clip.events[7].value, "");
    // TextOf folds null into empty text, so the difference between them can be seen in the
    // optional itself but not through TextOf.
    EXPECT_EQ(RecordClip::TextOf(clip.name), "");
    // Written back as object-null records where the stream had them: the same bytes.
    EXPECT_EQ(clip.GetBytes(), bytes);
    EXPECT_TRUE(clip.SameSong(MakeClip(s)));
    EXPECT_FALSE(clip.SameSong(MakeClip(Typical())));
}

TEST(RecordClipParse, UntypedStreamsFailAsTypedOnesDo) {
    songbytes::Song s = Typical();
    s.liberties.untyped = true;
    const auto bytes = songbytes::Prescribed(s);
    // Tries every proper prefix, from no bytes at all up to the stream without its final byte.
    // Each must end in a ParseError, although untyped records leave the parser to work out how the
    // raw values are to be read.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
        EXPECT_THROW(RecordClip::Parse(cut), RecordClip::ParseError) << n;
    }
    // The error is that of the reading with the song's member types, not of the second reading.
    try {
        // 0xC3 opens a two-byte UTF-8 sequence and "(" cannot continue one. The replacement is six
        // bytes like the original, so the length prefix still holds and the text itself is what
        // fails.
        RecordClip::Parse(Replaced(bytes, "dambuk", "damb\xC3("));
        ADD_FAILURE() << "parsed";
    } catch (const RecordClip::ParseError& e) {
        EXPECT_NE(std::string(e.what()).find("UTF-8"), std::string::npos) << e.what();
    }
}

TEST(RecordClipBytes, ForwardReferencesInlineObjectsAndNullValues) {
    // The root comes last, so its references point backwards and the header's root id forwards;
    // the note is written inline inside its array; the event's value and a spare slot are null.
    songbytes::Bytes t;
    // The header names root id 1, which is defined near the end of the stream; the library record
    // gives the library id 2.
    t.u8(0).i32(1).i32(-1).i32(1).i32(0).u8(12).i32(2).str(songbytes::lib);
    // Array 6: one dimension, one slot, elements of class Note from library 2. The note's class
    // record follows directly as the content of that slot instead of a reference.
    t.u8(7).i32(6).u8(0).i32(1).i32(1).u8(4).str("OrgRecordManager+RecordClip+Note").i32(2);
    t.u8(5).i32(8).str("OrgRecordManager+RecordClip+Note").i32(3).str("midi").str("time").str("duration");
    // Three primitive members, typed 8 for Int32 and 11 for Single twice, then the library id and
    // the raw values 40, 1.5 and 0.25 without record bytes of their own.
    t.u8(0).u8(0).u8(0).u8(8).u8(11).u8(11).i32(2).i32(40).f32(1.5f).f32(0.25f);
    // Array 7 has two slots, but the list that refers to it later gives a size of 1, which makes
    // the second slot spare.
    t.u8(7).i32(7).u8(0).i32(1).i32(2).u8(4).str("OrgRecordManager+RecordClip+Event").i32(2);
    t.u8(5).i32(9).str("OrgRecordManager+RecordClip+Event").i32(3).str("time").str("name").str("value");
    // The name is written inline as string record 10; the root's name refers to that id further
    // down.
    t.u8(0).u8(1).u8(1).u8(11).i32(2).f32(0.5f).u8(6).i32(10).str("ACT").u8(10); // null value
    t.u8(10);                                                                    // second slot null: spare
    t.u8(4)
        .i32(4)
        .str(songbytes::noteList)
        .i32(3)
        .str("_items")
        .str("_size")
        .str("_version")
        .u8(4)
        .u8(0)
        .u8(0);
    // The first member's class name and library and the two Int32 codes complete the types. Then
    // come the values: a reference to array 6, size 1 and version 3.
    t.str("OrgRecordManager+RecordClip+Note[]").i32(2).u8(8).u8(8).u8(9).i32(6).i32(1).i32(3);
    t.u8(4)
        .i32(5)
        .str(songbytes::eventList)
        .i32(3)
        .str("_items")
        .str("_size")
        .str("_version")
        .u8(4)
        .u8(0)
        .u8(0);
    t.str("OrgRecordManager+RecordClip+Event[]").i32(2).u8(8).u8(8).u8(9).i32(7).i32(1).i32(0);
    t.u8(5).i32(1).str("OrgRecordManager+RecordClip").i32(8);
    for (auto m : {"onDeleted", "name", "clipLength", "meta1", "meta2", "meta3", "notes", "events"})
        t.str(m);
    // One type code per member in the order of the names: 4 is a class, 1 a string, 0 a primitive
    // and 3 a system class.
    for (uint8_t c : {4, 1, 0, 1, 1, 1, 3, 3})
        t.u8(c);
    // Only codes 4, 0 and 3 carry extra type data, in member order: class name and library for
    // onDeleted, 11 (Single) for clipLength, and the two list class names. The strings add
    // nothing. The final 2 is the library of the root class itself.
    t.str("OrgRecordManager+ORG_KEY_PRESS_VOID_EVENT")
        .i32(2)
        .u8(11)
        .str(songbytes::noteList)
        .str(songbytes::eventList)
        .i32(2);
    // The values in member order: null onDeleted, name by reference to string 10, length 2.0, null
    // meta1 and meta2, meta3 inline as string 11, then references to lists 4 and 5.
    t.u8(10).u8(9).i32(10).f32(2.0f).u8(10).u8(10).u8(6).i32(11).str("m").u8(9).i32(4).u8(9).i32(5);
    t.u8(11);
    const RecordClip clip = RecordClip::Parse(t.b);
    EXPECT_EQ(clip.name, "ACT"); // a reference to a string record of an event
    EXPECT_EQ(clip.meta1, std::nullopt);
    EXPECT_EQ(RecordClip::TextOf(clip.meta1), "");
    EXPECT_EQ(clip.meta3, "m");
    ASSERT_EQ(clip.notes.size(), 1u);
    EXPECT_EQ(clip.notes[0], (RecordClip::Note{40, 1.5f, 0.25f}));
    ASSERT_EQ(clip.events.size(), 1u);
    EXPECT_EQ(clip.events[0].name, "ACT");
    EXPECT_EQ(clip.events[0].value, std::nullopt);
}

TEST(RecordClipParse, EveryTruncationFails) {
    const auto bytes = MakeClip(Typical()).GetBytes();
    // Stops one short of the full size, so the longest cut lacks just the message end record.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
        EXPECT_THROW(RecordClip::Parse(cut), RecordClip::ParseError) << n;
    }
}

TEST(RecordClipParse, BrokenStreamsFailWithAClearError) {
    // Untitled, so that the ids are those of a new recording: lists 4 and 5, arrays 6 and 7, notes from 8.
    songbytes::Song untitled = Typical();
    untitled.title = "";
    const auto good = songbytes::Prescribed(untitled);
    auto unknownRecord = good;
    // The last byte is the message end record, so this value is read where a record type is
    // expected.
    unknownRecord.back() = 19;
    auto withTail = good;
    withTail.push_back(0);
    // The list's members are the reference to array 6 and then the size. Raising the size from 4
    // to 5 asks for one note more than the array has slots.
    auto sizeTooLarge = Replaced(good, Str({9, 6, 0, 0, 0, 4, 0, 0, 0}), Str({9, 6, 0, 0, 0, 5, 0, 0, 0}));
    // The five-byte reference to the first note becomes a one-byte null record. Nulls are accepted
    // in spare slots, but this one lies within the list's size.
    auto nullNote = Replaced(good, Str({9, 8, 0, 0, 0}), Str({10}));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // Patterns carry neighbouring bytes to pin the place: "\x08" after the root's class name is
    // its member count, which the longer Note and Event names do not have there. Declaring name as
    // a primitive shifts the type data, so that a name's length byte is read as a primitive type.
    // The prefix 0xFF 0x7F stands for 127 + 127 * 128 = 16383 bytes, far beyond the end. "\x06" is
    // a literal of its own because the "da" of "dambuk" would otherwise be read as more hex
    // digits.
    const Case cases[] = {
        {"empty", {}, "truncated"},
        {"not nrbf", {'I', 'D', '3', 4, 0}, "no header"},
        {"version 2.0",
         Replaced(good, Str({0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1}),
                  Str({0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2})),
         "version"},
        {"non-null onDeleted",
         Replaced(good, Str({2, 0, 0, 0, 10, 6, 3}), Str({2, 0, 0, 0, 9, 3, 0, 0, 0, 6, 3})), "onDeleted"},
        {"missing member", Replaced(good, "\x04midi", "\x04midj"), "no member \"midi\""},
        {"invalid member type code",
         Replaced(good, Str({4, 1, 0, 1, 1, 1, 3, 3}), Str({4, 1, 8, 1, 1, 1, 3, 3})), "invalid member type"},
        {"name declared as a primitive",
         Replaced(good, Str({4, 1, 0, 1, 1, 1, 3, 3}), Str({4, 0, 0, 1, 1, 1, 3, 3})),
         "invalid primitive type"},
        {"clipLength as Int32", Replaced(good, Str({2, 0, 0, 0, 11}), Str({2, 0, 0, 0, 8})),
         "clipLength is not a Single"},
        {"unknown record type", unknownRecord, "unknown record type 19"},
        {"remoting record", Replaced(good, Str({0xC, 2, 0, 0, 0}), Str({21, 2, 0, 0, 0})), "remoting"},
        {"wrong class name",
         Replaced(good, "OrgRecordManager+RecordClip\x08", "OrgRecordManager+RecordClop\x08"), "class"},
        {"wrong library", Replaced(good, "PublicKeyToken=null\x05", "PublicKeyToken=nulL\x05"), "library"},
        {"bytes after the end", withTail, "after the message end"},
        {"size beyond the array", sizeTooLarge, "does not fit"},
        {"null note inside the size", nullNote, "note 0 is null"},
        {"reference to nothing", Replaced(good, Str({9, 8, 0, 0, 0}), Str({9, 99, 0, 0, 0})),
         "not in the stream"},
        {"object id 0", Replaced(good, Str({9, 4, 0, 0, 0}), Str({9, 0, 0, 0, 0})), "object id 0"},
        {"string length beyond the end",
         Replaced(good,
                  "\x06"
                  "dambuk",
                  "\xFF\x7F"
                  "dambuk"),
         "beyond the end"},
        {"invalid UTF-8 text", Replaced(good, "dambuk", "damb\xC3("), "UTF-8"},
    };
    for (const auto& c : cases) {
        try {
            RecordClip::Parse(c.bytes);
            ADD_FAILURE() << c.what << ": parsed";
        } catch (const RecordClip::ParseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST(RecordClipParse, HostileCountsAreBoundedNotAllocated) {
    auto head = [] {
        songbytes::Bytes b;
        b.u8(0).i32(1).i32(-1).i32(1).i32(0);
        return b;
    };
    // Two billion slots claimed by one null run.
    auto huge = head();
    // An object array of 0x7FFFFFFF slots, filled by one run of as many nulls. The stream is
    // complete and consistent, so the size itself has to be refused.
    huge.u8(16).i32(1).i32(0x7FFFFFFF).u8(14).i32(0x7FFFFFFF).u8(11);
    auto members = head();
    // A class record that announces 0x7FFFFFF0 members and then ends; reserving room for the names
    // before reading them would exhaust memory.
    members.u8(2).i32(1).str("X").i32(0x7FFFFFF0);
    auto deep = head();
    // Each array has one slot, and the next array fills it, 200 levels deep. The nesting error has
    // to come before the end of the bytes is reached, or the message would be a different one.
    for (int i = 1; i <= 200; ++i)
        deep.u8(16).i32(i).i32(1);
    auto rectangular = head();
    // Three dimensions of 65536 make 2^48 slots. Multiplied in 32 bits the product would wrap to 0
    // and pass a size limit, so the check needs wider arithmetic or a test at each step.
    rectangular.u8(7).i32(1).u8(2).i32(3).i32(0x10000).i32(0x10000).i32(0x10000).u8(2);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"null run", huge.b, "array"},
        {"member count", members.b, "member count"},
        {"nesting", deep.b, "nested too deeply"},
        {"rectangular", rectangular.b, "array too large"},
    };
    for (const auto& c : cases) {
        try {
            RecordClip::Parse(c.bytes);
            ADD_FAILURE() << c.what << ": parsed";
        } catch (const RecordClip::ParseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

// The first subscriber removes the second before its turn in the same Raise, so a removed
// subscriber must be skipped even when the round has already begun. In the second Raise it
// unsubscribes the same token again, which must do no harm.
TEST(RecordClipEvents, OnDeletedSubscribersMayLeaveWhileRaised) {
    RecordClip clip;
    int first = 0, second = 0;
    // Captured by reference because the token is known only once the second subscription is made;
    // the callback reads it when raised.
    int secondToken = 0;
    clip.onDeleted.Subscribe([&] {
        ++first;
        clip.onDeleted.Unsubscribe(secondToken);
    });
    secondToken = clip.onDeleted.Subscribe([&] { ++second; });
    clip.onDeleted.Raise();
    clip.onDeleted.Raise();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
}

TEST(RecordClipBytes, ClassRecordsWithoutMemberTypes) {
    // A writer that gives no member types: every value is a record, primitives typed ones.
    using namespace formats;
    NrbfGraph g;
    const int32_t lib = g.AddLibrary(songbytes::lib);
    // Registers a class that lists its member names but not their types, and returns the index
    // used to create objects of it.
    auto untyped = [&](const std::string& name, int32_t library, std::vector<std::string> members) {
        ClassInfo c;
        c.name = name;
        c.library = library;
        c.memberNames = std::move(members);
        c.hasTypes = false;
        return g.AddClass(std::move(c));
    };
    // SetMember addresses members by their position in this list: 1 is name, 2 clipLength, 6 notes
    // and 7 events. The others are left unset.
    const uint32_t root = g.NewClassObject(
        untyped("OrgRecordManager+RecordClip", lib,
                {"onDeleted", "name", "clipLength", "meta1", "meta2", "meta3", "notes", "events"}));
    g.root = root;
    g.SetMember(root, 1, NrbfValue::Object(g.NewString("بی‌نام")));
    g.SetMember(root, 2, NrbfValue::Single(2.5f));
    auto list = [&](const std::string& listClass, const std::string& element, std::vector<uint32_t> items) {
        const uint32_t l =
            g.NewClassObject(untyped(listClass, systemLibrary, {"_items", "_size", "_version"}));
        ArrayInfo a;
        // Two slots more than there are items, so three notes give an array of five while _size
        // says 3. The last two slots stay unset and must not be parsed as notes.
        a.lengths = {int32_t(items.size()) + 2};
        a.element = MemberType::Class(element, lib);
        const uint32_t array = g.NewArray(a);
        for (size_t i = 0; i < items.size(); ++i)
            g.SetElement(array, i, NrbfValue::Object(items[i]));
        g.SetMember(l, 0, NrbfValue::Object(array));
        g.SetMember(l, 1, NrbfValue::Int32(int32_t(items.size())));
        g.SetMember(l, 2, NrbfValue::Int32(5));
        return l;
    };
    // Members are listed in another order than the usual midi, time, duration, so a parser that
    // went by position instead of by name would mix up the values.
    const uint32_t noteClass =
        untyped("OrgRecordManager+RecordClip+Note", lib, {"duration", "time", "midi"}); // any order
    std::vector<uint32_t> notes;
    for (int i = 0; i < 3; ++i) {
        const uint32_t n = g.NewClassObject(noteClass);
        g.SetMember(n, 0, NrbfValue::Single(0.5f));
        g.SetMember(n, 1, NrbfValue::Single(float(i)));
        g.SetMember(n, 2, NrbfValue::Int32(19 + i));
        notes.push_back(n);
    }
    const uint32_t e =
        g.NewClassObject(untyped("OrgRecordManager+RecordClip+Event", lib, {"time", "name", "value"}));
    g.SetMember(e, 0, NrbfValue::Single(1.0f));
    g.SetMember(e, 1, NrbfValue::Object(g.NewString("PITCH")));
    g.SetMember(e, 2, NrbfValue::Object(g.NewString("1.02")));
    g.SetMember(root, 6,
                NrbfValue::Object(list(songbytes::noteList, "OrgRecordManager+RecordClip+Note", notes)));
    g.SetMember(root, 7,
                NrbfValue::Object(list(songbytes::eventList, "OrgRecordManager+RecordClip+Event", {e})));
    const auto bytes = NrbfWriter::Write(g);
    // Makes sure the writer really chose typed primitive records, the form this test is about.
    ASSERT_NE(std::find(bytes.begin(), bytes.end(), uint8_t(RecordType::MemberPrimitiveTyped)), bytes.end());
    const RecordClip clip = RecordClip::Parse(bytes);
    EXPECT_EQ(clip.name, "بی‌نام");
    EXPECT_EQ(clip.clipLength, 2.5f);
    ASSERT_EQ(clip.notes.size(), 3u);
    // The third note was written as duration 0.5, time 2 and midi 19 + 2 = 21.
    EXPECT_EQ(clip.notes[2], (RecordClip::Note{21, 2.0f, 0.5f}));
    ASSERT_EQ(clip.events.size(), 1u);
    EXPECT_EQ(clip.events[0], (RecordClip::Event{1.0f, "PITCH", "1.02"}));
}
