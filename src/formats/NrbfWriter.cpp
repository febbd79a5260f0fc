/*
 * Turns an object graph into an NRBF byte stream. Write hands the graph to an Emitter, which
 * writes the header, then works through a queue of object indices starting at the root. Writing an
 * object's members or elements gives newly met classes and arrays an id and appends them to the
 * queue, so nested objects become references to records that come later, and deep graphs need no
 * recursion. Strings are written in place where they are first met. Objects, strings and libraries
 * draw their ids from one counter, and objects that the root does not reach are left out.
 */
#include "formats/NrbfWriter.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace formats {

namespace {

// Good for one Run, because Finish moves the buffer out and the id tables stay filled. It holds
// the graph by reference, so the graph must outlive it and stay unchanged meanwhile.
class Emitter {
  public:
    explicit Emitter(const NrbfGraph& graph)
        : graph(graph), writtenIds(graph.objects.size(), 0), libraryIds(graph.libraries.size(), 0),
          classIds(graph.classes.size(), 0) {
        // Values, texts, and per object about a record head (9 bytes) and a reference to it (5).
        out.resize(256 + graph.data.size() + graph.text.size() + graph.objects.size() * 11);
    }

    std::vector<uint8_t> Run() {
        U8(uint8_t(RecordType::SerializedStreamHeader));
        // The four header fields are root id, header id, major version and minor version. The root
        // id can be a constant 1 because the root takes the first value of nextId below, before a
        // string or library can claim one.
        I32(1);
        I32(-1);
        I32(1);
        I32(0);
        if (graph.objects.empty()) {
            U8(uint8_t(RecordType::MessageEnd));
            return Finish();
        }
        // The id is set before the root's members are walked, so a member that points back at the
        // root becomes a reference to id 1 and does not queue it again. A graph with objects needs
        // a root that is a valid index into them.
        writtenIds[graph.root] = nextId++;
        // WriteObject emits nothing for a string, so a root string has to be written here and
        // never enters the queue.
        if (graph.objects[graph.root].Kind() == ObjectKind::String) {
            StringRecord(writtenIds[graph.root], graph.Text(graph.root));
        } else {
            queue.push_back(graph.root);
        }
        // WriteObject appends to the queue while this loop runs. Indexing and rereading the size
        // pick up the new entries, where iterators would be invalidated when the vector
        // reallocates.
        for (size_t head = 0; head < queue.size(); ++head)
            WriteObject(queue[head]);
        U8(uint8_t(RecordType::MessageEnd));
        return Finish();
    }

  private:
    const NrbfGraph& graph;
    std::vector<uint8_t> out;
    std::vector<int32_t> writtenIds; // by object index; 0 = not met yet
    std::vector<int32_t> libraryIds; // by library index; 0 = not written yet
    std::vector<int32_t> classIds;   // by class index: id of the object that carried the metadata
    // Maps a text to the id of the record that carries it, so string objects with equal text share
    // one record. The keys are views, so the text they point at must stay in place during the run.
    std::unordered_map<std::string_view, int32_t> strings;
    std::vector<uint32_t> queue;
    // Starts at 1 because 0 marks "no id yet" in the tables above.
    int32_t nextId = 1;

    // out is written through a cursor and cut to length at the end; small appends stay cheap.
    size_t length = 0;

    // Reserves n bytes at the cursor and returns where they start. The pointer holds only until
    // the next Grow, which may reallocate the buffer.
    uint8_t* Grow(size_t n) {
        if (length + n > out.size()) out.resize(std::max(out.size() * 2, length + n));
        uint8_t* p = out.data() + length;
        length += n;
        return p;
    }
    std::vector<uint8_t> Finish() {
        out.resize(length);
        // The move is needed because out is a member; a plain return would copy the whole stream.
        return std::move(out);
    }
    void U8(uint8_t v) { *Grow(1) = v; }
    void I32(int32_t v) {
        const uint32_t u = uint32_t(v);
        uint8_t* p = Grow(4);
        p[0] = uint8_t(u);
        p[1] = uint8_t(u >> 8);
        p[2] = uint8_t(u >> 16);
        p[3] = uint8_t(u >> 24);
    }
    // The byte length goes first in groups of seven bits, lowest group first, with the high bit
    // set while more follow. A length of 300 becomes AC 02: 300 & 0x7F is 2C, plus the flag AC,
    // and the remaining 2 ends it. An empty string still writes its single 0 byte.
    void String(std::string_view s) {
        uint32_t n = uint32_t(s.size());
        do {
            uint8_t b = n & 0x7F;
            n >>= 7;
            if (n) b |= 0x80;
            U8(b);
        } while (n);
        if (!s.empty()) std::memcpy(Grow(s.size()), s.data(), s.size());
    }
    void StringRecord(int32_t id, std::string_view s) {
        U8(uint8_t(RecordType::BinaryObjectString));
        I32(id);
        String(s);
        strings.emplace(s, id);
    }

    // Writes the library record on first use. System classes (-1), indices outside the table and
    // libraries already written return early. Callers must do this before they start a class or
    // array record, since a library is a record of its own and cannot sit inside another.
    void EnsureLibrary(int32_t library) {
        if (library < 0 || size_t(library) >= libraryIds.size() || libraryIds[size_t(library)] != 0) return;
        libraryIds[size_t(library)] = nextId++;
        U8(uint8_t(RecordType::BinaryLibrary));
        I32(libraryIds[size_t(library)]);
        String(graph.libraries[size_t(library)]);
    }

    void EnsureLibraries(const MemberType& type) {
        if (type.binaryType == BinaryType::Class) EnsureLibrary(type.library);
    }

    // The details that follow a type code. String, Object, ObjectArray and StringArray have none
    // and write nothing. A Class entry refers to its library by id, which is why EnsureLibraries
    // has to run first.
    void AdditionalInfo(const MemberType& type) {
        switch (type.binaryType) {
        case BinaryType::Primitive:
        case BinaryType::PrimitiveArray:
            U8(uint8_t(type.primitive));
            break;
        case BinaryType::SystemClass:
            String(type.className);
            break;
        case BinaryType::Class:
            String(type.className);
            I32(type.library >= 0 && size_t(type.library) < libraryIds.size()
                    ? libraryIds[size_t(type.library)]
                    : 0);
            break;
        default:
            break;
        }
    }

    void Raw(PrimitiveType type, uint64_t bits) {
        // For a decimal, bits is an index into the graph's decimal texts, and the value travels as
        // a length-prefixed string. An index out of range writes "0".
        if (type == PrimitiveType::Decimal) {
            String(bits < graph.decimals.size() ? std::string_view(graph.decimals[bits])
                                                : std::string_view("0"));
            return;
        }
        if (type == PrimitiveType::Char) {
            uint32_t cp = uint32_t(bits);
            // Surrogates and values past the Unicode range have no UTF-8 form, so U+FFFD replaces
            // them. The branches below then write one to four bytes; U+20AC, for example, goes out
            // as E2 82 AC.
            if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
            if (cp < 0x80) {
                U8(uint8_t(cp));
            } else if (cp < 0x800) {
                U8(uint8_t(0xC0 | cp >> 6));
                U8(uint8_t(0x80 | (cp & 0x3F)));
            } else if (cp < 0x10000) {
                U8(uint8_t(0xE0 | cp >> 12));
                U8(uint8_t(0x80 | (cp >> 6 & 0x3F)));
                U8(uint8_t(0x80 | (cp & 0x3F)));
            } else {
                U8(uint8_t(0xF0 | cp >> 18));
                U8(uint8_t(0x80 | (cp >> 12 & 0x3F)));
                U8(uint8_t(0x80 | (cp >> 6 & 0x3F)));
                U8(uint8_t(0x80 | (cp & 0x3F)));
            }
            return;
        }
        const uint32_t width = NrbfGraph::PrimitiveWidth(type);
        uint8_t* p = Grow(width);
        // Low byte first on any host, dropping the bits above the width: with a width of 2, 0xFFFE
        // is written as FE FF.
        for (uint32_t k = 0; k < width; ++k)
            p[k] = uint8_t(bits >> (8 * k));
    }

    // A value in record form: null, a boxed primitive, a string in place or by reference, or a
    // reference to an object (queued when met for the first time).
    void ValueRecord(const NrbfValue& v) {
        if (v.kind == NrbfValue::Kind::Null) {
            U8(uint8_t(RecordType::ObjectNull));
            return;
        }
        if (v.kind == NrbfValue::Kind::Primitive) {
            U8(uint8_t(RecordType::MemberPrimitiveTyped));
            U8(uint8_t(v.primitive));
            Raw(v.primitive, v.bits);
            return;
        }
        const NrbfObject& o = graph.objects[v.object];
        // Strings are matched by text and not by object index, so they bypass writtenIds and the
        // queue.
        if (o.Kind() == ObjectKind::String) {
            const std::string_view text = graph.Text(v.object);
            auto it = strings.find(text);
            if (it != strings.end()) {
                Reference(it->second);
            } else {
                StringRecord(nextId++, text);
            }
            return;
        }
        // The id is handed out when the object is queued, before its record exists. That makes the
        // forward reference possible, and it keeps shared objects and cycles from being queued
        // twice.
        if (writtenIds[v.object] == 0) {
            writtenIds[v.object] = nextId++;
            queue.push_back(v.object);
        }
        Reference(writtenIds[v.object]);
    }

    void Reference(int32_t id) {
        U8(uint8_t(RecordType::MemberReference));
        I32(id);
    }

    // A primitive slot is written bare, since its type is already known from the class or array.
    // Other slots go out as records, so an Int32 in a Tagged slot gains a record code and a type
    // code before its four bytes.
    void Slot(SlotKind kind, PrimitiveType primitive, uint32_t offset) {
        const NrbfValue v = graph.Decode(kind, primitive, offset);
        if (kind == SlotKind::Primitive) {
            Raw(primitive, v.bits);
        } else {
            ValueRecord(v);
        }
    }

    void WriteObject(uint32_t index) {
        const NrbfObject& o = graph.objects[index];
        if (o.Kind() == ObjectKind::Class) {
            WriteClass(index);
        } else if (o.Kind() == ObjectKind::Array) {
            WriteArray(index);
        }
    }

    void WriteClass(uint32_t index) {
        const NrbfObject& o = graph.objects[index];
        const ClassInfo& info = graph.classes[o.Info()];
        const int32_t id = writtenIds[index];
        // The first object of a class carries the names and types. Later ones give just their own
        // id and that first object's id, nine bytes in total before the values.
        if (classIds[o.Info()] != 0) {
            U8(uint8_t(RecordType::ClassWithId));
            I32(id);
            I32(classIds[o.Info()]);
        } else {
            const bool system = info.library < 0;
            EnsureLibrary(info.library);
            if (info.hasTypes)
                for (const MemberType& t : info.memberTypes)
                    EnsureLibraries(t);
            RecordType type =
                info.hasTypes ? (system ? RecordType::SystemClassWithMembersAndTypes
                                        : RecordType::ClassWithMembersAndTypes)
                              : (system ? RecordType::SystemClassWithMembers : RecordType::ClassWithMembers);
            U8(uint8_t(type));
            I32(id);
            String(info.name);
            I32(int32_t(info.memberNames.size()));
            for (const auto& name : info.memberNames)
                String(name);
            if (info.hasTypes) {
                // The format wants the type codes of the members together, followed by their
                // details, so these two loops cannot be merged.
                for (const MemberType& t : info.memberTypes)
                    U8(uint8_t(t.binaryType));
                for (const MemberType& t : info.memberTypes)
                    AdditionalInfo(t);
            }
            if (!system) I32(libraryIds[size_t(info.library)]);
            classIds[o.Info()] = id;
        }
        // The arena already holds these values in wire form, so one copy replaces the member loop.
        if (info.rawPrimitives) {
            std::memcpy(Grow(info.dataSize), graph.data.data() + o.data, info.dataSize);
            return;
        }
        for (size_t m = 0; m < o.size; ++m) {
            SlotKind kind;
            PrimitiveType primitive;
            uint32_t offset;
            graph.MemberSlot(index, m, kind, primitive, offset);
            Slot(kind, primitive, offset);
        }
    }

    void WriteArray(uint32_t index) {
        const NrbfObject& o = graph.objects[index];
        const ArrayInfo& info = graph.arrays[o.Info()];
        const int32_t id = writtenIds[index];
        const bool singleShape = info.shape == BinaryArrayType::Single && info.lengths.size() == 1;
        RecordType record = RecordType::BinaryArray;
        // The short array records have no room for a shape, dimensions or lower bounds, so they
        // serve just plain one-dimensional arrays of primitives, objects or strings. An array
        // marked as BinaryArray keeps that form even when a short one would fit.
        if (singleShape && info.record != RecordType::BinaryArray) {
            if (info.element.binaryType == BinaryType::Primitive) record = RecordType::ArraySinglePrimitive;
            if (info.element.binaryType == BinaryType::Object) record = RecordType::ArraySingleObject;
            if (info.element.binaryType == BinaryType::String) record = RecordType::ArraySingleString;
        }
        if (record == RecordType::BinaryArray) {
            EnsureLibraries(info.element);
            U8(uint8_t(RecordType::BinaryArray));
            I32(id);
            U8(uint8_t(info.shape));
            I32(int32_t(info.lengths.size()));
            for (int32_t n : info.lengths)
                I32(n);
            const bool offsets = info.shape == BinaryArrayType::SingleOffset ||
                                 info.shape == BinaryArrayType::JaggedOffset ||
                                 info.shape == BinaryArrayType::RectangularOffset;
            if (offsets)
                for (size_t d = 0; d < info.lengths.size(); ++d)
                    I32(d < info.lowerBounds.size() ? info.lowerBounds[d] : 0);
            U8(uint8_t(info.element.binaryType));
            AdditionalInfo(info.element);
        } else {
            U8(uint8_t(record));
            I32(id);
            I32(int32_t(o.size));
            if (record == RecordType::ArraySinglePrimitive) U8(uint8_t(info.element.primitive));
        }
        // Counts nulls not yet written, so that a run becomes one record. Three nulls take two
        // bytes; 300 do not fit the one-byte count and take five bytes in the wider form. Null
        // class members are not merged this way and get a record each.
        uint32_t nulls = 0;
        auto flushNulls = [&] {
            if (nulls == 1) {
                U8(uint8_t(RecordType::ObjectNull));
            } else if (nulls > 1 && nulls < 256) {
                U8(uint8_t(RecordType::ObjectNullMultiple256));
                U8(uint8_t(nulls));
            } else if (nulls >= 256) {
                U8(uint8_t(RecordType::ObjectNullMultiple));
                I32(int32_t(nulls));
            }
            nulls = 0;
        };
        for (size_t e = 0; e < o.size; ++e) {
            SlotKind kind;
            PrimitiveType primitive;
            uint32_t offset;
            graph.ElementSlot(index, e, kind, primitive, offset);
            // Primitive slots cannot be null, so they skip the extra decode and never add to a
            // run.
            if (kind != SlotKind::Primitive && graph.Decode(kind, primitive, offset).IsNull()) {
                ++nulls;
                continue;
            }
            // The pending run must go out before this element, or the elements after it would
            // shift position.
            flushNulls();
            Slot(kind, primitive, offset);
        }
        // Nulls at the end of the array have no later element to flush them.
        flushNulls();
    }
};

} // namespace

std::vector<uint8_t> NrbfWriter::Write(const NrbfGraph& graph) {
    return Emitter(graph).Run();
}

} // namespace formats
