/*
 * Parses a stream in one forward pass into an NrbfGraph, within the caller's limits. Run checks
 * the header and loops over top-level records; Object reads one object, ClassValues and
 * ArrayValues fill its slots, and ValueRecord goes back to Object for objects nested in them. A
 * parsing step that fails records the error and returns false, which its callers pass straight up.
 * References are stored as plain ids, since they may point forward, and are checked in Finish once
 * the table is sorted by id. Read may run a second parse without the known classes when the first
 * one fails.
 */
#include "formats/NrbfReader.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace formats {

namespace {

// These must equal the tags NrbfGraph::Decode looks for. Null needs none here, because new slots
// are zeroed.
constexpr uint8_t tagPrimitive = 1, tagReference = 2;

// The lead byte gives the length and the top bits, and a continuation byte adds six more: C3 A9
// becomes 3 << 6 | 0x29 = 0xE9. Decoding the value is what exposes overlong forms such as C0 80,
// which would be 0 in two bytes.
bool ValidUtf8(const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        const uint8_t c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Tested before the continuation bytes are read, so a sequence cut off by the end of the
        // string is invalid rather than read past.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// Good for one Run: position, budgets and id maps are not reset. The graph and the limits are held
// by reference and must outlive the parser, and after a failure the graph is left partly filled.
class Parser {
  public:
    Parser(std::span<const uint8_t> bytes, NrbfGraph& graph, const NrbfLimits& limits,
           std::span<const KnownClass> known)
        : bytes(bytes), graph(graph), limits(limits), known(known) {}

    // "message (at byte N)", after Run failed.
    base::Error error;

    // Whether a class record without types took its members' types from a known class.
    bool SuppliedTypes() const { return supplied; }

    bool Run() {
        // A null run of five bytes can claim two billion elements, so the allowance is also tied
        // to the input size: a stream of 100 bytes may have at most 4,496 array elements, or fewer
        // if the limits say so.
        maxElements = std::min<uint64_t>(limits.maxElements, 4 * uint64_t(bytes.size()) + 4096);
        uint8_t type;
        if (!U8(type)) return false;
        if (type != uint8_t(RecordType::SerializedStreamHeader))
            return Fail("not an MS-NRBF stream: no header record", 0);
        int32_t rootId, headerId, major, minor;
        if (!I32(rootId) || !I32(headerId) || !I32(major) || !I32(minor)) return false;
        // The major version starts at byte 9, after the record type and two 4-byte ids.
        if (major != 1 || minor != 0)
            return Fail("unsupported format version " + std::to_string(major) + "." + std::to_string(minor),
                        9);
        for (;;) {
            // Taken before the type byte, so that an error names the start of the record.
            const size_t at = pos;
            if (!U8(type)) return false;
            switch (RecordType(type)) {
            case RecordType::MessageEnd:
                // The end record is the only way to succeed, and it must be the last byte. A
                // stream that stops without one fails as truncated when the next type is read.
                if (pos != bytes.size()) return Fail("bytes after the message end", pos);
                return Finish(rootId);
            case RecordType::BinaryLibrary:
                if (!Library()) return false;
                break;
            case RecordType::ClassWithId:
            case RecordType::SystemClassWithMembers:
            case RecordType::ClassWithMembers:
            case RecordType::SystemClassWithMembersAndTypes:
            case RecordType::ClassWithMembersAndTypes:
            case RecordType::BinaryObjectString:
            case RecordType::BinaryArray:
            case RecordType::ArraySinglePrimitive:
            case RecordType::ArraySingleObject:
            case RecordType::ArraySingleString: {
                int32_t id;
                // Nothing refers to a top-level object from here, so its id is dropped; the object
                // is already in the table.
                if (!Object(RecordType(type), 0, id)) return false;
                break;
            }
            default:
                return BadRecord(type, at, "at the top level");
            }
        }
    }

  private:
    std::span<const uint8_t> bytes;
    NrbfGraph& graph;
    const NrbfLimits& limits;
    std::span<const KnownClass> known;
    bool supplied = false;
    size_t pos = 0;
    // Array elements claimed so far, over all arrays. It never exceeds maxElements, which lets
    // ArrayValues subtract the two without wrapping.
    uint64_t elements = 0;
    uint64_t maxElements = 0;
    std::unordered_map<int32_t, int32_t> libraryIds; // stream id -> graph index
    std::unordered_map<int32_t, uint32_t> metadata;  // object id of a full class record -> class

    // Estimated bytes of the model so far, charged through Spend and never given back.
    uint64_t spent = 0;
    // Table and arena sizes that the latest large array reserved for; a further large array adds
    // what is still unused of them to its own plan.
    size_t plannedObjects = 0, plannedData = 0;
    // A one-entry cache in front of the metadata map.
    int32_t lastMetadataId = 0; // 0 is never an object id
    uint32_t lastMetadataClass = 0;

    size_t Remaining() const { return bytes.size() - pos; }

    // Reserving first keeps the following resize from choosing its own growth. A full arena of
    // 1,000 bytes that needs 12 more goes to 1,564.
    void GrowData(size_t more) {
        auto& d = graph.data;
        if (d.size() + more > d.capacity()) d.reserve(std::max(d.size() + more, d.capacity() * 3 / 2 + 64));
    }

    bool Spend(uint64_t n, size_t at) {
        spent += n;
        if (spent > limits.maxModelBytes) return Limit("stream needs more memory than allowed", at);
        return true;
    }

    // Returns false so that a caller can fail and leave in one statement. The offset is part of
    // the text, not a separate field.
    bool Fail(std::string message, size_t at, base::ErrorKind kind = base::ErrorKind::Malformed) {
        error = {kind, std::move(message) + " (at byte " + std::to_string(at) + ")"};
        return false;
    }
    bool Limit(std::string message, size_t at) {
        return Fail(std::move(message), at, base::ErrorKind::TooLarge);
    }
    bool Truncated() { return Fail("truncated stream", bytes.size()); }

    bool BadRecord(uint8_t type, size_t at, const char* where) {
        // Separates a type the format defines but which may not stand here from a number it does
        // not define; only the first kind gets the "not allowed" wording.
        const bool known = type <= 17 || type == 21 || type == 22;
        if (type == 21 || type == 22)
            return Fail("remoting records (method call or return) are not supported", at);
        return Fail(std::string(known ? "record type " : "unknown record type ") + std::to_string(type) +
                        (known ? std::string(" not allowed ") + where : std::string()),
                    at);
    }

    // Bounds are tested here, and the position moves only on success. The pointer is into the
    // input, not the graph, so it stays valid while the graph's vectors grow.
    bool Take(size_t n, const uint8_t*& p) {
        if (Remaining() < n) return Truncated();
        p = bytes.data() + pos;
        pos += n;
        return true;
    }
    bool U8(uint8_t& v) {
        const uint8_t* p = nullptr;
        if (!Take(1, p)) return false;
        v = *p;
        return true;
    }
    // Put together byte by byte, because the value may start at an unaligned position.
    bool I32(int32_t& v) {
        const uint8_t* p = nullptr;
        if (!Take(4, p)) return false;
        uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        v = int32_t(u);
        return true;
    }

    // Length-prefixed string: the byte count in 7-bit groups (at most five), then UTF-8.
    bool StringBytes(const uint8_t*& p, uint32_t& length) {
        // The lowest group comes first: AC 02 is 0x2C + (2 << 7) = 300.
        const size_t at = pos;
        uint32_t value = 0;
        for (int i = 0;; ++i) {
            uint8_t b;
            if (!U8(b)) return false;
            // The fifth byte is shifted by 28, so only its low three bits fit a non-negative
            // 32-bit length. The mask includes the continuation bit, so a sixth byte is never
            // asked for.
            if (i == 4 && (b & 0xF8)) return Fail("string length out of range", at);
            value |= uint32_t(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) break;
            if (i == 4) return Fail("string length out of range", at);
        }
        // Checked before the position moves and before anything is copied, so a false length
        // cannot cause a large allocation.
        if (value > Remaining())
            return Fail("string length " + std::to_string(value) + " beyond the end", at);
        length = value;
        p = bytes.data() + pos;
        pos += value;
        if (!ValidUtf8(p, value)) return Fail("string is not valid UTF-8", at);
        return true;
    }
    bool String(std::string& out) {
        const uint8_t* p = nullptr;
        uint32_t n;
        if (!StringBytes(p, n)) return false;
        out.assign(reinterpret_cast<const char*>(p), n);
        return true;
    }

    // Slots use 0 for null, so an object with id 0 could not be referred to. Negative ids are
    // accepted.
    bool ObjectId(int32_t& id) {
        const size_t at = pos;
        if (!I32(id)) return false;
        if (id == 0) return Fail("object id 0", at);
        return true;
    }

    bool Library() {
        const size_t at = pos;
        int32_t id;
        std::string name;
        if (!I32(id) || !String(name)) return false;
        // A second definition would silently change what later class records mean by this id.
        if (libraryIds.count(id)) return Fail("library id " + std::to_string(id) + " defined twice", at);
        if (libraryIds.size() >= 4096) return Limit("too many libraries", at);
        libraryIds[id] = graph.AddLibrary(std::move(name));
        return true;
    }

    // Turns the stream's library id into the graph's index. The library record has to come earlier
    // in the stream, which is why ValueRecord accepts one in front of a value.
    bool LibraryRef(int32_t& index) {
        const size_t at = pos;
        int32_t id;
        if (!I32(id)) return false;
        auto it = libraryIds.find(id);
        if (it == libraryIds.end())
            return Fail("library id " + std::to_string(id) + " not defined before use", at);
        index = it->second;
        return true;
    }

    bool Primitive(PrimitiveType& type) {
        const size_t at = pos;
        uint8_t b;
        if (!U8(b)) return false;
        // The byte may be a number the enum does not name; PrimitiveWidth then gives 0 and the
        // type is refused, as are types without a storable value.
        type = PrimitiveType(b);
        if (NrbfGraph::PrimitiveWidth(type) == 0)
            return Fail("invalid primitive type " + std::to_string(b), at);
        return true;
    }

    // The count and memory limits are tested before the entry is added. Duplicate ids are not
    // noticed here but in Finish, where sorting makes them neighbours.
    bool NewObject(NrbfObject o, size_t at) {
        if (graph.objects.size() >= limits.maxObjects) return Limit("too many objects", at);
        if (!Spend(sizeof(NrbfObject), at)) return false;
        // Past what was planned, grow by half rather than double: the table is most of the model.
        if (graph.objects.size() == graph.objects.capacity())
            graph.objects.reserve(graph.objects.size() * 3 / 2 + 16);
        graph.objects.push_back(o);
        return true;
    }

    // A primitive's value as written raw, into a slot of its width (or 8 bytes of a tagged slot).
    bool RawPrimitive(PrimitiveType type, uint64_t& bits) {
        const size_t at = pos;
        bits = 0;
        // The text does not fit a slot, so it goes to the decimals table and the slot gets its
        // index, taken before the push. The charge is a flat 64 bytes, the longest text allowed.
        if (type == PrimitiveType::Decimal) {
            std::string text;
            if (!String(text)) return false;
            if (text.size() > 64) return Fail("decimal text too long", at);
            if (!Spend(64, at)) return false;
            bits = graph.decimals.size();
            graph.decimals.push_back(std::move(text));
            return true;
        }
        if (type == PrimitiveType::Char) {
            const uint8_t* p = nullptr;
            if (!Take(1, p)) return false;
            const uint8_t c = *p;
            const size_t len = c < 0x80             ? 1
                               : (c & 0xE0) == 0xC0 ? 2
                               : (c & 0xF0) == 0xE0 ? 3
                               : (c & 0xF8) == 0xF0 ? 4
                                                    : 0;
            // The length test comes first, since ValidUtf8 reads all len bytes and Take has only
            // vouched for one.
            if (len == 0 || Remaining() < len - 1 || !ValidUtf8(p, len))
                return Fail("invalid char value", at);
            pos += len - 1;
            // The shift leaves the payload bits of the lead byte: for three bytes the mask is
            // 0x0F, so E2 82 AC starts as 2 and ends as 0x20AC.
            uint32_t cp = len == 1 ? c : c & (0x7F >> len);
            for (size_t k = 1; k < len; ++k)
                cp = cp << 6 | (p[k] & 0x3F);
            bits = cp;
            return true;
        }
        const uint32_t width = NrbfGraph::PrimitiveWidth(type);
        const uint8_t* p = nullptr;
        if (!Take(width, p)) return false;
        // Four-byte values skip the loop; the widths left for it are 1, 2 and 8.
        if (width == 4) {
            bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            return true;
        }
        for (uint32_t k = 0; k < width; ++k)
            bits |= uint64_t(p[k]) << (8 * k);
        return true;
    }

    // Copies the low bytes of bits, which come first in memory only on a little-endian host, as
    // NrbfGraph.cpp asserts.
    void StorePrimitive(uint32_t offset, PrimitiveType type, uint64_t bits) {
        std::memcpy(graph.data.data() + offset, &bits, NrbfGraph::PrimitiveWidth(type));
    }

    // One value in record form, into a Reference or Tagged slot. A null run is only meaningful
    // among array elements; nullRun receives its length there (0 otherwise).
    bool ValueRecord(SlotKind kind, uint32_t offset, uint32_t depth, bool inArray, uint32_t& nullRun) {
        nullRun = 0;
        // Loops because library records may stand in front of the value. They fill no slot, so
        // reading goes on until a record that does.
        for (;;) {
            const size_t at = pos;
            uint8_t type;
            if (!U8(type)) return false;
            switch (RecordType(type)) {
            case RecordType::BinaryLibrary:
                if (!Library()) return false;
                continue;
            case RecordType::ObjectNull:
                // Nothing to store: the slot was zeroed when the arena grew, and zero means null
                // in both slot kinds.
                return true;
            case RecordType::ObjectNullMultiple256:
            case RecordType::ObjectNullMultiple: {
                // A member is a single slot, and ClassValues does not look at the run length, so a
                // run there would go uncounted.
                if (!inArray) return BadRecord(type, at, "in a member value");
                if (RecordType(type) == RecordType::ObjectNullMultiple256) {
                    uint8_t n;
                    if (!U8(n)) return false;
                    nullRun = n;
                } else {
                    int32_t n;
                    if (!I32(n)) return false;
                    if (n < 0) return Fail("negative null count", at);
                    nullRun = uint32_t(n);
                }
                // ArrayValues takes a run of 0 to mean that one ordinary value was read and would
                // step over a slot for it.
                if (nullRun == 0) return Fail("empty null run", at);
                return true;
            }
            case RecordType::MemberReference: {
                int32_t id;
                if (!ObjectId(id)) return false;
                // The id may belong to an object further on in the stream, so its existence is
                // left for Finish to check.
                StoreReference(kind, offset, id);
                return true;
            }
            case RecordType::MemberPrimitiveTyped: {
                // A Reference slot is four bytes for an id and has no room for a type or a value.
                if (kind != SlotKind::Tagged) return Fail("a primitive where an object is declared", at);
                PrimitiveType p;
                uint64_t bits;
                if (!Primitive(p) || !RawPrimitive(p, bits)) return false;
                graph.data[offset] = tagPrimitive;
                graph.data[offset + 1] = uint8_t(p);
                // All eight bytes are written whatever the type's width, since Decode loads eight
                // from a tagged slot.
                std::memcpy(graph.data.data() + offset + 8, &bits, 8);
                return true;
            }
            case RecordType::ClassWithId:
            case RecordType::SystemClassWithMembers:
            case RecordType::ClassWithMembers:
            case RecordType::SystemClassWithMembersAndTypes:
            case RecordType::ClassWithMembersAndTypes:
            case RecordType::BinaryObjectString:
            case RecordType::BinaryArray:
            case RecordType::ArraySinglePrimitive:
            case RecordType::ArraySingleObject:
            case RecordType::ArraySingleString: {
                int32_t id;
                // The nested object can make the arena reallocate, which is why the slot is passed
                // around as an offset and not as a pointer.
                if (!Object(RecordType(type), depth + 1, id)) return false;
                StoreReference(kind, offset, id);
                return true;
            }
            default:
                return BadRecord(type, at, inArray ? "as an array element" : "in a member value");
            }
        }
    }

    // The id sits at byte 4 of a tagged slot, behind the tag, and at byte 0 of a Reference slot,
    // where Decode expects them.
    void StoreReference(SlotKind kind, uint32_t offset, int32_t id) {
        if (kind == SlotKind::Tagged) {
            graph.data[offset] = tagReference;
            std::memcpy(graph.data.data() + offset + 4, &id, 4);
        } else {
            std::memcpy(graph.data.data() + offset, &id, 4);
        }
    }

    bool MemberTypes(ClassInfo& info) {
        const size_t count = info.memberNames.size();
        info.memberTypes.resize(count);
        // The stream lists the type bytes of all members first and their extra information
        // afterwards, so the two loops cannot be merged.
        for (size_t i = 0; i < count; ++i) {
            const size_t at = pos;
            uint8_t b;
            if (!U8(b)) return false;
            if (b > uint8_t(BinaryType::PrimitiveArray))
                return Fail("invalid member type " + std::to_string(b), at);
            info.memberTypes[i].binaryType = BinaryType(b);
        }
        for (size_t i = 0; i < count; ++i)
            if (!AdditionalInfo(info.memberTypes[i])) return false;
        return true;
    }

    // What follows a type byte depends on the type: a primitive code, a class name, or a class
    // name and library id. Object, String and the two arrays of those have nothing more to read.
    bool AdditionalInfo(MemberType& type) {
        switch (type.binaryType) {
        case BinaryType::Primitive:
        case BinaryType::PrimitiveArray:
            return Primitive(type.primitive);
        case BinaryType::SystemClass:
            return String(type.className);
        case BinaryType::Class:
            return String(type.className) && LibraryRef(type.library);
        default:
            return true;
        }
    }

    // Member types of a known class, for a class record that carries none.
    void Supply(ClassInfo& info) {
        // Stream ids and graph indices mean nothing to a KnownClass, so libraries are compared by
        // name, with an empty name for a system class.
        const std::string_view library = info.library == systemLibrary
                                             ? std::string_view()
                                             : std::string_view(graph.LibraryName(info.library));
        for (const KnownClass& k : known) {
            // The first entry whose name and library both match decides, even if none of its
            // members do; later entries are not tried.
            if (k.name != info.name || k.library != library) continue;
            std::vector<MemberType> types(info.memberNames.size());
            bool any = false;
            for (size_t i = 0; i < types.size(); ++i)
                for (const KnownMember& m : k.members)
                    if (m.name == info.memberNames[i] && NrbfGraph::PrimitiveWidth(m.primitive) != 0) {
                        types[i] = MemberType::Primitive(m.primitive);
                        any = true;
                        break;
                    }
            // With no member recognised the types stay empty and LayOut makes tagged slots, as for
            // an unknown class. If at least one is, the whole class becomes typed, and members not
            // listed keep a default MemberType. hasTypes stays false either way, recording that
            // the stream carried no types.
            if (any) info.memberTypes = std::move(types);
            supplied = supplied || any;
            return;
        }
    }

    bool ClassHead(ClassInfo& info, int32_t& id) {
        const size_t at = pos;
        if (!ObjectId(id) || !String(info.name)) return false;
        int32_t count;
        if (!I32(count)) return false;
        // A name takes at least its length byte, so more members than bytes left cannot be real.
        // Testing this before the resize keeps a false count from allocating.
        if (count < 0 || uint32_t(count) > limits.maxMembers || size_t(count) > Remaining())
            return Fail("member count " + std::to_string(count) + " out of range", at);
        // A flat estimate for the metadata: a class of 10 members is charged 1,088 bytes, and the
        // lengths of the names are added below.
        if (!Spend(uint64_t(count) * 96 + 128, at)) return false;
        info.memberNames.resize(size_t(count));
        for (auto& name : info.memberNames)
            if (!String(name) || !Spend(name.size(), at)) return false;
        return true;
    }

    // The caller has already read the type byte, hence pos - 1 for the record's start. The id goes
    // back to the caller, which stores it as the reference to this object.
    bool Object(RecordType type, uint32_t depth, int32_t& id) {
        const size_t at = pos - 1;
        // Nested objects recurse through ClassValues or ArrayValues, ValueRecord and back to here,
        // so this limit also bounds the use of the call stack.
        if (depth > limits.maxDepth) return Limit("objects nested too deeply", at);
        switch (type) {
        case RecordType::BinaryObjectString: {
            const uint8_t* p = nullptr;
            uint32_t n;
            if (!ObjectId(id) || !StringBytes(p, n)) return false;
            // The string's offset is the size of the text before the append, so the entry is made
            // first.
            const NrbfObject o = NrbfObject::Make(id, ObjectKind::String, 0, uint32_t(graph.text.size()), n);
            if (!NewObject(o, at) || !Spend(n, at)) return false;
            graph.text.append(reinterpret_cast<const char*>(p), n);
            return true;
        }
        case RecordType::ClassWithId: {
            // The second id names an earlier object whose record carried the class in full; this
            // record has only the values.
            int32_t metadataId;
            if (!ObjectId(id) || !ObjectId(metadataId)) return false;
            // Runs of objects of one class (a song's notes) name the same metadata again and again.
            if (metadataId != lastMetadataId) {
                auto it = metadata.find(metadataId);
                if (it == metadata.end())
                    return Fail("class metadata of object " + std::to_string(metadataId) +
                                    " not defined before use",
                                at);
                lastMetadataId = metadataId;
                lastMetadataClass = it->second;
            }
            return ClassValues(id, lastMetadataClass, depth, at);
        }
        case RecordType::SystemClassWithMembers:
        case RecordType::ClassWithMembers:
        case RecordType::SystemClassWithMembersAndTypes:
        case RecordType::ClassWithMembersAndTypes: {
            ClassInfo info;
            if (!ClassHead(info, id)) return false;
            info.hasTypes = type == RecordType::SystemClassWithMembersAndTypes ||
                            type == RecordType::ClassWithMembersAndTypes;
            // The stream order is names, types, library id, values. Supply has to wait until the
            // library is known, because it matches on it.
            if (info.hasTypes && !MemberTypes(info)) return false;
            if (type == RecordType::ClassWithMembers || type == RecordType::ClassWithMembersAndTypes) {
                if (!LibraryRef(info.library)) return false;
            }
            if (!info.hasTypes) Supply(info);
            // Assigning over an existing entry would give later ClassWithId records a different
            // class. Other duplicate ids wait for Finish.
            if (metadata.count(id)) return Fail("object id " + std::to_string(id) + " defined twice", at);
            const uint32_t classIndex = graph.AddClass(std::move(info));
            // Registered before the values are read, so that an object nested in them can already
            // use this class, as the next node of a linked list does.
            metadata[id] = classIndex;
            return ClassValues(id, classIndex, depth, at);
        }
        case RecordType::BinaryArray:
            return BinaryArray(id, depth, at);
        case RecordType::ArraySinglePrimitive:
        case RecordType::ArraySingleObject:
        case RecordType::ArraySingleString: {
            int32_t length;
            if (!ObjectId(id) || !I32(length)) return false;
            if (length < 0) return Fail("negative array length", at);
            // The short array records are described as one dimension with lower bound 0, so that
            // ArrayValues treats them like a BinaryArray.
            ArrayInfo info;
            info.record = type;
            info.lengths = {length};
            info.lowerBounds = {0};
            if (type == RecordType::ArraySinglePrimitive) {
                info.element.binaryType = BinaryType::Primitive;
                if (!Primitive(info.element.primitive)) return false;
            } else {
                info.element.binaryType =
                    type == RecordType::ArraySingleObject ? BinaryType::Object : BinaryType::String;
            }
            return ArrayValues(id, std::move(info), uint64_t(length), depth, at);
        }
        default:
            return BadRecord(uint8_t(type), at, "here");
        }
    }

    // The entry goes into the table ahead of the values, so objects nested in them land after it,
    // and its slots are one block starting at base.
    bool ClassValues(int32_t id, uint32_t classIndex, uint32_t depth, size_t at) {
        const ClassInfo& info = graph.classes[classIndex];
        const uint32_t base = uint32_t(graph.data.size());
        if (!NewObject(
                NrbfObject::Make(id, ObjectKind::Class, classIndex, base, uint32_t(info.memberNames.size())),
                at) ||
            !Spend(info.dataSize, at))
            return false;
        GrowData(info.dataSize);
        graph.data.resize(base + info.dataSize);
        // Here the stream bytes and the slot bytes are identical, so one bounds check and one copy
        // replace the walk over the members: three Int32 values are a single 12-byte copy.
        if (info.rawPrimitives) {
            const uint8_t* p = nullptr;
            if (!Take(info.dataSize, p)) return false;
            std::memcpy(graph.data.data() + base, p, info.dataSize);
            return true;
        }
        const size_t count = info.memberNames.size();
        for (size_t i = 0; i < count; ++i) {
            // graph.classes may grow while a member's value is read (an inline object), so look again.
            const ClassInfo& c = graph.classes[classIndex];
            const uint32_t offset = base + c.slotOffsets[i];
            const SlotKind kind = c.slotKinds[i];
            if (kind == SlotKind::Primitive) {
                const PrimitiveType p = c.memberTypes[i].primitive;
                uint64_t bits;
                if (!RawPrimitive(p, bits)) return false;
                StorePrimitive(offset, p, bits);
            } else {
                // ValueRecord demands the variable, but with inArray false it is 0 after a success
                // and needs no look.
                uint32_t run;
                if (!ValueRecord(kind, offset, depth, false, run)) return false;
            }
        }
        return true;
    }

    bool BinaryArray(int32_t& id, uint32_t depth, size_t at) {
        ArrayInfo info;
        uint8_t shape;
        int32_t rank;
        if (!ObjectId(id) || !U8(shape) || !I32(rank)) return false;
        if (shape > uint8_t(BinaryArrayType::RectangularOffset))
            return Fail("invalid array shape " + std::to_string(shape), at);
        info.shape = BinaryArrayType(shape);
        if (rank < 1 || uint32_t(rank) > limits.maxRank)
            return Fail("array rank " + std::to_string(rank) + " out of range", at);
        // A jagged array is one dimension whose elements are arrays, so it must have rank 1 like
        // the plain single forms.
        const bool single =
            info.shape == BinaryArrayType::Single || info.shape == BinaryArrayType::SingleOffset ||
            info.shape == BinaryArrayType::Jagged || info.shape == BinaryArrayType::JaggedOffset;
        if (single && rank != 1) return Fail("a single-dimension array of rank " + std::to_string(rank), at);
        uint64_t count = 1;
        info.lengths.resize(size_t(rank));
        for (auto& n : info.lengths) {
            if (!I32(n)) return false;
            if (n < 0) return Fail("negative array length", at);
            count *= uint64_t(n);
            // Tested after each dimension rather than at the end, which stops the product early.
            // With 4,496 elements allowed, lengths 100 and 50 fail at the second one, and a zero
            // length after that point would not rescue the array.
            if (count > maxElements) return Limit("array too large", at);
        }
        info.lowerBounds.assign(size_t(rank), 0);
        const bool offsets = info.shape == BinaryArrayType::SingleOffset ||
                             info.shape == BinaryArrayType::JaggedOffset ||
                             info.shape == BinaryArrayType::RectangularOffset;
        // The bounds are kept in the ArrayInfo but do not move any slot: element 0 is the first
        // one whatever the lower bound.
        if (offsets)
            for (auto& b : info.lowerBounds)
                if (!I32(b)) return false;
        uint8_t b;
        if (!U8(b)) return false;
        if (b > uint8_t(BinaryType::PrimitiveArray))
            return Fail("invalid element type " + std::to_string(b), pos - 1);
        info.element.binaryType = BinaryType(b);
        if (!AdditionalInfo(info.element)) return false;
        info.record = RecordType::BinaryArray;
        return ArrayValues(id, std::move(info), count, depth, at);
    }

    bool ArrayValues(int32_t id, ArrayInfo info, uint64_t count, uint32_t depth, size_t at) {
        const SlotKind kind = NrbfGraph::SlotFor(info.element);
        const uint32_t width = NrbfGraph::SlotWidth(info.element);
        // Raw primitives take at least one byte each; other elements may come as null runs, so only
        // the element budget bounds them.
        if (kind == SlotKind::Primitive && count > Remaining())
            return Fail("array length beyond the end", at);
        // Written as a subtraction, so that a huge count cannot overflow the sum. Arrays share the
        // allowance, so many small ones are stopped as well as one large one.
        if (count > maxElements - elements) return Limit("too many array elements", at);
        elements += count;
        // A large array of objects is the bulk of a stream (a song's notes): make room for its
        // elements' objects and their values (three 4-byte members is the common case) at once,
        // so that the tables do not grow by doubling past what they need.
        if (kind != SlotKind::Primitive && count > 64) {
            // A reference record is five bytes, so the bytes left cap the guess: 1,000 elements
            // with 2,000 bytes to go are planned as 400 objects.
            const size_t expected = size_t(std::min<uint64_t>(count, Remaining() / 5));
            // Room that an enclosing array planned and has not used yet: 1,000 planned with 300
            // present leaves 700. Adding it keeps a nested array from planning only for itself.
            auto outstanding = [](size_t planned, size_t used) {
                return planned > used ? planned - used : 0;
            };
            // Elements may bring strings of their own: a little room for them.
            plannedObjects = std::min<size_t>(graph.objects.size() + expected + expected / 16 + 16 +
                                                  outstanding(plannedObjects, graph.objects.size()),
                                              limits.maxObjects);
            plannedData = graph.data.size() + size_t(count) * width + (expected + expected / 16) * 12 + 64 +
                          outstanding(plannedData, graph.data.size());
            // Reserving never shrinks a vector, so a plan below the present capacity does nothing.
            graph.objects.reserve(plannedObjects);
            graph.data.reserve(plannedData);
        }
        const uint32_t base = uint32_t(graph.data.size());
        // Copied out because info is moved from below, and because graph.arrays may reallocate
        // while elements are read.
        const PrimitiveType primitive = info.element.primitive;
        const uint32_t arrayIndex = uint32_t(graph.arrays.size());
        graph.arrays.push_back(std::move(info));
        if (!NewObject(NrbfObject::Make(id, ObjectKind::Array, arrayIndex, base, uint32_t(count)), at) ||
            !Spend(count * width + sizeof(ArrayInfo) + 16 * graph.arrays.back().lengths.size(), at))
            return false;
        GrowData(size_t(count) * width);
        // The new slots are zero, so the elements that a null run covers need no writing.
        graph.data.resize(base + size_t(count) * width);
        if (kind == SlotKind::Primitive) {
            // Read one at a time because Char and Decimal elements vary in length in the stream,
            // while the slots have a fixed width.
            for (uint64_t i = 0; i < count; ++i) {
                uint64_t bits;
                if (!RawPrimitive(primitive, bits)) return false;
                StorePrimitive(base + uint32_t(i) * width, primitive, bits);
            }
            return true;
        }
        for (uint64_t i = 0; i < count;) {
            uint32_t run;
            const size_t elementAt = pos;
            if (!ValueRecord(kind, base + uint32_t(i) * width, depth, true, run)) return false;
            // With 10 elements and i at 4, a run of 6 just fits and 7 fails. Run 0 means one
            // ordinary value, which advances i by one.
            if (run > count - i) return Fail("null run past the end of the array", elementAt);
            i += run ? run : 1;
        }
        return true;
    }

    // The order of the steps matters: FindObject needs the table sorted by id without duplicates,
    // so both come before the reference check and the root. Entries can be moved freely, because
    // slots and metadata refer to objects by id and not by position.
    bool Finish(int32_t rootId) {
        auto& objects = graph.objects;
        auto byId = [](const NrbfObject& a, const NrbfObject& b) { return a.id < b.id; };
        // Streams are nearly in id order (strings met inside elements take later ids), so an
        // insertion sort is linear in practice; past a budget of moves it hands over to std::sort.
        size_t moves = 0;
        bool sorted = true;
        for (size_t i = 1; i < objects.size() && sorted; ++i) {
            const NrbfObject o = objects[i];
            size_t j = i;
            while (j > 0 && objects[j - 1].id > o.id) {
                objects[j] = objects[j - 1];
                --j;
                // For 1,000 objects the budget is 5,024 moves. Clearing the flag ends only the
                // outer loop; the inner one still finds the place for o, so no entry is lost
                // before std::sort takes over.
                if (++moves > 4 * objects.size() + 1024) sorted = false;
            }
            objects[j] = o;
        }
        if (!sorted) std::sort(objects.begin(), objects.end(), byId);
        for (size_t i = 1; i < objects.size(); ++i)
            if (objects[i].id == objects[i - 1].id)
                return Fail("object id " + std::to_string(objects[i].id) + " defined twice", bytes.size());
        // Every reference must name an object of the stream.
        auto check = [&](SlotKind kind, uint32_t offset) {
            // Stays 0 for a null or a tagged primitive, neither of which has anything to look up.
            int32_t id = 0;
            if (kind == SlotKind::Reference) {
                std::memcpy(&id, graph.data.data() + offset, 4);
            } else if (kind == SlotKind::Tagged && graph.data[offset] == tagReference) {
                std::memcpy(&id, graph.data.data() + offset + 4, 4);
            }
            return id == 0 || graph.FindObject(id).has_value() ||
                   Fail("reference to object " + std::to_string(id) + ", which is not in the stream",
                        bytes.size());
        };
        // Strings fall through both branches, and raw classes and primitive arrays are skipped
        // whole, so only slots that can hold a reference are visited.
        for (uint32_t o = 0; o < objects.size(); ++o) {
            SlotKind kind;
            PrimitiveType primitive;
            uint32_t offset;
            if (objects[o].Kind() == ObjectKind::Class) {
                if (graph.classes[objects[o].Info()].rawPrimitives) continue; // no references to check
                for (size_t m = 0; m < objects[o].size; ++m) {
                    graph.MemberSlot(o, m, kind, primitive, offset);
                    if (!check(kind, offset)) return false;
                }
            } else if (objects[o].Kind() == ObjectKind::Array) {
                if (NrbfGraph::SlotFor(graph.arrays[objects[o].Info()].element) == SlotKind::Primitive)
                    continue;
                for (size_t e = 0; e < objects[o].size; ++e) {
                    graph.ElementSlot(o, e, kind, primitive, offset);
                    if (!check(kind, offset)) return false;
                }
            }
        }
        // Looked up last, since sorting may have changed the root's index.
        auto root = graph.FindObject(rootId);
        if (!root)
            return Fail("root object " + std::to_string(rootId) + " is not in the stream", bytes.size());
        graph.root = *root;
        return true;
    }
};

} // namespace

base::Result<NrbfGraph> NrbfReader::Read(std::span<const uint8_t> bytes, const NrbfLimits& limits) {
    return Read(bytes, {}, limits);
}

base::Result<NrbfGraph> NrbfReader::Read(std::span<const uint8_t> bytes, std::span<const KnownClass> known,
                                         const NrbfLimits& limits) {
    NrbfGraph graph;
    Parser parser(bytes, graph, limits, known);
    if (parser.Run()) return graph;
    // If no types were supplied, a second parse would take the same path and fail again, so the
    // error is final.
    if (!parser.SuppliedTypes()) return std::move(parser.error);
    // Supplied types change how a record's values are read, so a known class that does not fit the
    // stream can make a readable stream fail. The retry starts with an empty graph, a new parser
    // with unused budgets and no known classes.
    NrbfGraph plain;
    Parser again(bytes, plain, limits, {});
    if (again.Run()) return plain;
    // When both attempts fail, the error from the parse with known classes is the one reported.
    return std::move(parser.error);
}

} // namespace formats
