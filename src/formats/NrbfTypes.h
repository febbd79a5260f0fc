#pragma once
// Record, member and primitive type codes of MS-NRBF, and the metadata records of the object model.
#include <cstdint>
#include <string>
#include <vector>

namespace formats {

enum class RecordType : uint8_t {
    SerializedStreamHeader = 0,
    ClassWithId = 1,
    SystemClassWithMembers = 2,
    ClassWithMembers = 3,
    SystemClassWithMembersAndTypes = 4,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
    ArraySinglePrimitive = 15,
    ArraySingleObject = 16,
    ArraySingleString = 17,
    MethodCall = 21,
    MethodReturn = 22,
};

enum class BinaryType : uint8_t {
    Primitive = 0,
    String = 1,
    Object = 2,
    SystemClass = 3,
    Class = 4,
    ObjectArray = 5,
    StringArray = 6,
    PrimitiveArray = 7,
};

enum class PrimitiveType : uint8_t {
    None = 0,
    Boolean = 1,
    Byte = 2,
    Char = 3,
    Decimal = 5,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
    Null = 17,
    String = 18,
};

enum class BinaryArrayType : uint8_t {
    Single = 0,
    Jagged = 1,
    Rectangular = 2,
    SingleOffset = 3,
    JaggedOffset = 4,
    RectangularOffset = 5,
};

// Libraries are indices into NrbfGraph::libraries; a system class (mscorlib) has none.
inline constexpr int32_t systemLibrary = -1;

struct MemberType {
    BinaryType binaryType = BinaryType::Object;
    PrimitiveType primitive = PrimitiveType::None; // Primitive and PrimitiveArray
    std::string className;                         // SystemClass and Class
    int32_t library = systemLibrary;               // Class

    static MemberType Primitive(PrimitiveType p) { return {BinaryType::Primitive, p, {}, systemLibrary}; }
    static MemberType String() { return {BinaryType::String, PrimitiveType::None, {}, systemLibrary}; }
    static MemberType SystemClass(std::string name) {
        return {BinaryType::SystemClass, PrimitiveType::None, std::move(name), systemLibrary};
    }
    static MemberType Class(std::string name, int32_t library) {
        return {BinaryType::Class, PrimitiveType::None, std::move(name), library};
    }
};

// How a value is kept in the graph's data arena: primitives by their width, references to
// objects as a 4-byte object id (0 is null), and members of unknown type (Object, or a class
// record without types) as a 16-byte tagged value that may hold either.
enum class SlotKind : uint8_t { Primitive, Reference, Tagged };

struct ClassInfo {
    std::string name;
    int32_t library = systemLibrary;
    std::vector<std::string> memberNames;
    // For a record without member types: empty (every member Tagged), or what the reader was told
    // of the class (KnownClass): Primitive for the members whose values travel raw, Object for
    // those that come as records.
    std::vector<MemberType> memberTypes;
    bool hasTypes = true; // the record carried member types
    // Layout in the arena, filled by NrbfGraph::AddClass.
    std::vector<uint32_t> slotOffsets;
    std::vector<SlotKind> slotKinds;
    uint32_t dataSize = 0;
    // Every member a fixed-width primitive: the values are stored exactly as they travel
    // (little-endian, in member order), so they can be copied as one block.
    bool rawPrimitives = false;
};

struct ArrayInfo {
    BinaryArrayType shape = BinaryArrayType::Single;
    std::vector<int32_t> lengths;     // one per dimension
    std::vector<int32_t> lowerBounds; // one per dimension, zeros unless an offset shape
    MemberType element;
    // Which record carried it, so that a graph read and written again keeps its form.
    RecordType record = RecordType::BinaryArray;
};

} // namespace formats
