/*
 * Checks the .NET binary graph reader and writer against each other and against streams assembled
 * by hand. Round-trip tests build an NrbfGraph, set its root, write it, read the bytes back and
 * compare values through the new root, since the object ids may differ. The other tests lay out
 * records byte by byte with Bytes, to reach forms and errors that a graph would not produce by
 * itself. ReadOk and ReadError are the usual ways into the reader; the known-class test calls it
 * directly because it passes a class list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "common/SongBytes.h"
#include "formats/NrbfReader.h"
#include "formats/NrbfWriter.h"

using namespace formats;

namespace {

// A stream built record by record; header() comes first and names the root object.
struct Bytes : songbytes::Bytes {
    // Seventeen bytes: record type 0, the root id, a header id of -1, then format version 1 and 0.
    // Another root, such as 9, makes the stream name an object that no later record defines.
    Bytes& header(int32_t root = 1) {
        u8(0).i32(root).i32(-1).i32(1).i32(0);
        return *this;
    }
};

// ADD_FAILURE is used because gtest's ASSERT macros return without a value and so cannot stand in
// a function that returns a graph. After a failed read the caller goes on with an empty graph.
NrbfGraph ReadOk(const std::vector<uint8_t>& bytes) {
    auto read = NrbfReader::Read(bytes);
    if (!read) {
        ADD_FAILURE() << read.Error().message;
        return {};
    }
    return *std::move(read);
}

// A stream that is accepted gives "read", which contains none of the fragments the tests look for,
// so an unexpected success fails the same check as a wrong message.
std::string ReadError(const std::vector<uint8_t>& bytes) {
    const auto read = NrbfReader::Read(bytes);
    if (read) return "read";
    return read.Error().message;
}

} // namespace

TEST(Nrbf, EveryPrimitiveTypeRoundTripsInMembersArraysAndBoxes) {
    struct Case {
        PrimitiveType type;
        uint64_t bits;
    };
    // The bits are compared as stored, without sign extension: Int16 0x8001 must come back as
    // 0x8001, not 0xFFFFFFFFFFFF8001. The two Char values take two and four bytes in UTF-8, so a
    // fixed width for characters would fail. Decimal is left to the next test because its value
    // lies outside the bits.
    const Case cases[] = {
        {PrimitiveType::Boolean, 1},
        {PrimitiveType::Byte, 0xFE},
        {PrimitiveType::Char, 0x06A9},
        {PrimitiveType::Char, 0x1F600},
        {PrimitiveType::Double, std::bit_cast<uint64_t>(-2.5)},
        {PrimitiveType::Int16, 0x8001},
        {PrimitiveType::Int32, 0x80000001u},
        {PrimitiveType::Int64, ~0ull},
        {PrimitiveType::SByte, 0x80},
        {PrimitiveType::Single, std::bit_cast<uint32_t>(0.1f)},
        {PrimitiveType::TimeSpan, 1234567},
        {PrimitiveType::DateTime, 0x48D0000000000000ull},
        {PrimitiveType::UInt16, 0xFFFF},
        {PrimitiveType::UInt32, 0xFFFFFFFFu},
        {PrimitiveType::UInt64, 1ull << 63},
    };
    for (const auto& c : cases) {
        NrbfGraph g;
        const int32_t lib = g.AddLibrary("L");
        ClassInfo info;
        info.name = "Box";
        info.library = lib;
        info.memberNames = {"typed", "boxed", "array"};
        // The same value travels three ways. The first member's type is declared by the class, the
        // default MemberType{} declares no primitive, so the type has to be stored with the value,
        // and the third points to an array object.
        info.memberTypes = {MemberType::Primitive(c.type), MemberType{},
                            MemberType{BinaryType::PrimitiveArray, c.type, {}, -1}};
        const uint32_t o = g.NewClassObject(g.AddClass(info));
        ArrayInfo a;
        a.lengths = {2};
        a.element = MemberType::Primitive(c.type);
        a.record = RecordType::ArraySinglePrimitive;
        const uint32_t array = g.NewArray(a);
        g.root = o;
        const NrbfValue v = NrbfValue::Raw(c.type, c.bits);
        ASSERT_TRUE(g.SetMember(o, 0, v));
        ASSERT_TRUE(g.SetMember(o, 1, v));
        ASSERT_TRUE(g.SetMember(o, 2, NrbfValue::Object(array)));
        // Element 0 keeps its initial value. Reading element 1 back therefore also shows that the
        // reader stepped over the first element by the right width.
        ASSERT_TRUE(g.SetElement(array, 1, v));
        const NrbfGraph back = ReadOk(NrbfWriter::Write(g));
        const uint32_t r = back.root;
        for (const NrbfValue& got :
             {back.Member(r, 0), back.Member(r, 1), back.Element(back.Member(r, 2).object, 1)}) {
            EXPECT_TRUE(got.Is(c.type)) << int(c.type);
            EXPECT_EQ(got.bits, c.bits) << int(c.type);
        }
    }
}

TEST(Nrbf, DecimalsStringsAndCycles) {
    NrbfGraph g;
    const int32_t lib = g.AddLibrary("L");
    ClassInfo info;
    info.name = "Node";
    info.library = lib;
    info.memberNames = {"self", "label", "amount"};
    info.memberTypes = {MemberType::Class("Node", lib), MemberType::String(),
                        MemberType::Primitive(PrimitiveType::Decimal)};
    const uint32_t o = g.NewClassObject(g.AddClass(info));
    g.root = o;
    // This is -(2^96 - 1), the lowest .NET decimal, too wide for the 64 bits of a value. The
    // member's bits are an index into decimals, here 0, and the check after reading goes through
    // the index that the reader assigned.
    g.decimals.push_back("-79228162514264337593543950335");
    // The object is its own member, so its id is referred to while its record is still being read.
    g.SetMember(o, 0, NrbfValue::Object(o));
    // Four letters but eight bytes in UTF-8, so a length prefix counted in characters would cut
    // the text short.
    g.SetMember(o, 1, NrbfValue::Object(g.NewString("سلام")));
    g.SetMember(o, 2, NrbfValue::Raw(PrimitiveType::Decimal, 0));
    const NrbfGraph back = ReadOk(NrbfWriter::Write(g));
    EXPECT_EQ(back.Member(back.root, 0).object, back.root);
    EXPECT_EQ(back.Text(back.Member(back.root, 1).object), "سلام");
    EXPECT_EQ(back.decimals.at(back.Member(back.root, 2).bits), "-79228162514264337593543950335");
}

// Setting slots 0, 3 and 599 leaves two gaps: slots 1 to 2, a run of 2 that fits a one-byte count,
// and slots 4 to 598, a run of 595 that needs the record with a four-byte count.
TEST(Nrbf, NullRunsAreWrittenAsRunsAndReadBack) {
    NrbfGraph g;
    ArrayInfo a;
    a.lengths = {600};
    a.element.binaryType = BinaryType::String;
    a.record = RecordType::ArraySingleString;
    const uint32_t array = g.NewArray(a);
    g.root = array;
    g.SetElement(array, 0, NrbfValue::Object(g.NewString("first")));
    g.SetElement(array, 3, NrbfValue::Object(g.NewString("first"))); // same text: one record
    g.SetElement(array, 599, NrbfValue::Object(g.NewString("last")));
    const auto bytes = NrbfWriter::Write(g);
    EXPECT_NE(std::find(bytes.begin(), bytes.end(), uint8_t(RecordType::ObjectNullMultiple256)), bytes.end());
    EXPECT_NE(std::find(bytes.begin(), bytes.end(), uint8_t(RecordType::ObjectNullMultiple)), bytes.end());
    const NrbfGraph back = ReadOk(bytes);
    ASSERT_EQ(back.objects[back.root].size, 600u);
    EXPECT_EQ(back.Element(back.root, 0).object, back.Element(back.root, 3).object);
    EXPECT_EQ(back.Text(back.Element(back.root, 599).object), "last");
    // Both ends of each run are probed, where a count wrong by one would show.
    for (size_t i : {1, 2, 4, 300, 598})
        EXPECT_TRUE(back.Element(back.root, i).IsNull()) << i;
}

TEST(Nrbf, KnownClassesSupplyTheMemberTypesThatUntypedRecordsLeaveOut) {
    constexpr KnownMember members[] = {{"count", PrimitiveType::Int32}, {"rate", PrimitiveType::Single}};
    // "label" is not listed because it holds an object, whose record states its own type. In
    // otherLibrary the name "App.Thing" matches but the library does not, so a match on the name
    // alone would wrongly let the stream through.
    const KnownClass known[] = {{"App.Thing", "L", members}, {"System.Thing", "", members}};
    const KnownClass otherLibrary[] = {{"App.Thing", "M", members}, {"System.Other", "", members}};
    // A class record without types (system or not); "count" and "rate" raw, or boxed as typed
    // primitive records by a writer that does so.
    auto stream = [](bool system, bool boxed) {
        Bytes b;
        b.header();
        if (!system) b.u8(12).i32(2).str("L");
        // Record types 2 and 3 give member names but no types; only type 3 is followed by a
        // library id. The library takes id 2 there, which moves the string object to id 3.
        b.u8(system ? 2 : 3).i32(1).str(system ? "System.Thing" : "App.Thing").i32(3);
        b.str("count").str("label").str("rate");
        if (!system) b.i32(2);
        if (boxed) b.u8(8).u8(8);
        // The value 0 is deliberate: without a known type, its first byte is taken for a record
        // type, which gives the "record type 0" error expected below.
        b.i32(0);
        b.u8(6).i32(system ? 2 : 3).str("x");
        // Here 8 opens a typed primitive record and 11 means Single; the 11 after the value is the
        // record that ends the stream.
        if (boxed) b.u8(8).u8(11);
        b.i32(std::bit_cast<int32_t>(0.5f)).u8(11);
        return b.b;
    };
    for (bool system : {false, true}) {
        for (bool boxed : {false, true}) {
            const auto bytes = stream(system, boxed);
            auto read = NrbfReader::Read(bytes, known);
            ASSERT_TRUE(read) << system << boxed << ": " << read.Error().message;
            const NrbfGraph& g = *read;
            EXPECT_TRUE(g.Member(g.root, 0).Is(PrimitiveType::Int32));
            EXPECT_EQ(g.Member(g.root, 0).AsInt32(), 0);
            EXPECT_EQ(g.Text(g.Member(g.root, 1).object), "x");
            EXPECT_EQ(g.Member(g.root, 2).AsSingle(), 0.5f);
            // Written again in the form it came in.
            EXPECT_EQ(NrbfWriter::Write(g), bytes) << system << boxed;
        }
        // Only the raw form depends on the class list, since boxed values carry their types with
        // them.
        const auto raw = stream(system, false);
        for (std::span<const KnownClass> without :
             {std::span<const KnownClass>(), std::span<const KnownClass>(otherLibrary)}) {
            const auto read = NrbfReader::Read(raw, without);
            ASSERT_FALSE(read);
            EXPECT_NE(read.Error().message.find("record type 0 not allowed in a member value"),
                      std::string::npos)
                << read.Error().message;
        }
    }
}

TEST(Nrbf, MalformedStreams) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // Each message is a fragment of the expected error. The array of 1000 Int32 values needs 4000
    // bytes where one remains. In the five-byte length each byte adds seven bits, low bits first:
    // four of 0xFF and then 0x0F make 0xFFFFFFFF, above the largest Int32.
    const Case cases[] = {
        {"duplicate ids", Bytes().header().u8(6).i32(1).str("a").u8(6).i32(1).str("b").u8(11).b,
         "defined twice"},
        {"undefined library", Bytes().header().u8(3).i32(1).str("C").i32(0).i32(5).u8(11).b, "library id 5"},
        {"metadata not yet defined", Bytes().header().u8(1).i32(1).i32(7).u8(11).b, "metadata of object 7"},
        {"metadata of object 0", Bytes().header().u8(1).i32(1).i32(0).u8(11).b, "object id 0"},
        {"null run in a member", Bytes().header().u8(2).i32(1).str("C").i32(1).str("m").u8(13).u8(2).u8(11).b,
         "not allowed in a member"},
        {"null run past the array", Bytes().header().u8(17).i32(1).i32(2).u8(13).u8(3).u8(11).b,
         "null run past"},
        {"empty null run", Bytes().header().u8(17).i32(1).i32(2).u8(13).u8(0).u8(11).b, "empty null run"},
        {"primitive in a string array", Bytes().header().u8(17).i32(1).i32(1).u8(8).u8(8).i32(5).u8(11).b,
         "a primitive where"},
        {"root missing", Bytes().header(9).u8(6).i32(1).str("a").u8(11).b, "root object 9"},
        {"method call", Bytes().header().u8(21).b, "remoting"},
        {"reference at the top level", Bytes().header().u8(9).i32(1).u8(11).b, "at the top level"},
        {"primitive array longer than the stream", Bytes().header().u8(15).i32(1).i32(1000).u8(8).u8(11).b,
         "beyond the end"},
        {"invalid primitive type", Bytes().header().u8(15).i32(1).i32(1).u8(4).u8(11).b,
         "invalid primitive type"},
        {"five-byte length too large",
         Bytes().header().u8(6).i32(1).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0x0F).b,
         "string length out of range"},
        {"single array of rank 2", Bytes().header().u8(7).i32(1).u8(0).i32(2).i32(1).i32(1).u8(1).u8(11).b,
         "rank 2"},
    };
    for (const auto& c : cases)
        EXPECT_NE(ReadError(c.bytes).find(c.message), std::string::npos)
            << c.what << ": " << ReadError(c.bytes);
}

TEST(Nrbf, ModelMemoryIsBoundedForCheapRecords) {
    // Ten thousand objects of a class with 4096 untyped members would need gigabytes if each null
    // became a tagged slot without limit; the model budget stops it early.
    Bytes b;
    b.header().u8(2).i32(1).str("C").i32(4096);
    for (int i = 0; i < 4096; ++i)
        b.str("m");
    for (int i = 0; i < 4096; ++i)
        b.u8(10);
    // Each object is 9 bytes of record, naming object 1 for its class, and 4096 one-byte nulls.
    // The stream really holds these bytes, about 49 MB in all, so a check of lengths against the
    // input cannot stop it; only the limit on the model can.
    for (int o = 2; o < 12000; ++o) {
        b.u8(1).i32(o).i32(1);
        b.b.insert(b.b.end(), 4096, uint8_t(10));
    }
    b.u8(11);
    EXPECT_NE(ReadError(b.b).find("more memory than allowed"), std::string::npos);
}
