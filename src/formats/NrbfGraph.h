#pragma once
// The object model of an MS-NRBF stream: libraries, class metadata, and a flat table of objects
// (class instances, arrays, strings) whose member values live packed in one byte arena, so that
// a graph of many small objects costs little more than its values. Objects refer to each other
// by object id; the table is kept sorted by id, so lookups are a binary search at worst.
//
// Built either by NrbfReader from bytes or by the caller (New* and Set*) for NrbfWriter. Not
// thread-safe; a graph is owned by whoever reads or builds it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/NrbfTypes.h"
#include "formats/NrbfValue.h"

namespace formats {

enum class ObjectKind : uint8_t { Class, Array, String };

// Sixteen bytes, since a song holds one per note.
struct NrbfObject {
    int32_t id = 0;
    uint32_t kindAndInfo = 0; // the kind in the top byte; below it, Class: class index, Array: array index
    uint32_t data = 0;        // Class, Array: offset into the arena; String: offset into text
    uint32_t size = 0;        // Class: member count; Array: element count; String: byte length

    static constexpr uint32_t maxInfo = 0xFFFFFF;
    static NrbfObject Make(int32_t id, ObjectKind kind, uint32_t info, uint32_t data, uint32_t size) {
        return {id, uint32_t(kind) << 24 | (info & maxInfo), data, size};
    }
    ObjectKind Kind() const { return ObjectKind(kindAndInfo >> 24); }
    uint32_t Info() const { return kindAndInfo & maxInfo; }
};

class NrbfGraph {
  public:
    std::vector<std::string> libraries;
    std::vector<ClassInfo> classes;
    std::vector<ArrayInfo> arrays;
    std::vector<NrbfObject> objects;
    std::vector<uint8_t> data;
    std::string text;
    std::vector<std::string> decimals;
    uint32_t root = 0;

    // Building. New objects take the next id (index + 1) and start with every value null or zero.
    int32_t AddLibrary(std::string name);
    // Computes the slot layout; returns the class index.
    uint32_t AddClass(ClassInfo info);
    uint32_t NewClassObject(uint32_t classIndex);
    uint32_t NewString(std::string_view value);
    // Element count is the product of info.lengths.
    uint32_t NewArray(ArrayInfo info);
    // Values that do not fit the slot (an object in a primitive member, a wrong primitive type) are
    // refused with false; the graph is then unchanged.
    bool SetMember(uint32_t object, size_t member, const NrbfValue& value);
    bool SetElement(uint32_t object, size_t index, const NrbfValue& value);

    // The arena bytes of a class object's values (its class's dataSize of them), for classes whose
    // members are all raw primitives; nullptr otherwise. Writing through it is how a builder fills
    // many small objects quickly.
    const uint8_t* RawValues(uint32_t object) const;
    uint8_t* RawValues(uint32_t object);

    // Reading. Out-of-range indices give a null value.
    NrbfValue Member(uint32_t object, size_t member) const;
    NrbfValue Element(uint32_t object, size_t index) const;
    std::optional<uint32_t> FindObject(int32_t id) const {
        // Ids are nearly dense: only library records leave gaps, so an id sits at most
        // (id - first id) places in, usually exactly there or a step before.
        if (objects.empty()) return std::nullopt;
        const int64_t guess = int64_t(id) - objects.front().id;
        if (guess < 0) return std::nullopt;
        if (guess < int64_t(objects.size()) && objects[size_t(guess)].id == id) return uint32_t(guess);
        if (guess >= 1 && guess - 1 < int64_t(objects.size()) && objects[size_t(guess - 1)].id == id)
            return uint32_t(guess - 1);
        return FindObjectSlow(id);
    }
    std::string_view Text(uint32_t object) const;
    std::optional<uint32_t> FindObjectSlow(int32_t id) const;
    const ClassInfo* ClassOf(uint32_t object) const;
    const ArrayInfo* ArrayOf(uint32_t object) const;
    // Index of the first member with this name, or -1.
    int MemberIndex(uint32_t object, std::string_view name) const;
    const std::string& LibraryName(int32_t library) const;

    // Layout helpers shared with the reader.
    static SlotKind SlotFor(const MemberType& type);
    static uint32_t SlotWidth(const MemberType& type);
    static uint32_t PrimitiveWidth(PrimitiveType type);
    static void LayOut(ClassInfo& info);

    // Values straight from a slot of the arena, for the reader and writer.
    NrbfValue Decode(SlotKind kind, PrimitiveType primitive, uint32_t offset) const;
    bool Encode(SlotKind kind, PrimitiveType primitive, uint32_t offset, const NrbfValue& value);
    int32_t ReferenceAt(uint32_t offset) const;
    // Slot kind and primitive of element or member slots.
    void MemberSlot(uint32_t object, size_t member, SlotKind& kind, PrimitiveType& primitive,
                    uint32_t& offset) const {
        const NrbfObject& o = objects[object];
        const ClassInfo& info = classes[o.Info()];
        kind = info.slotKinds[member];
        primitive = info.memberTypes.empty() ? PrimitiveType::None : info.memberTypes[member].primitive;
        offset = o.data + info.slotOffsets[member];
    }
    void ElementSlot(uint32_t object, size_t index, SlotKind& kind, PrimitiveType& primitive,
                     uint32_t& offset) const {
        const NrbfObject& o = objects[object];
        const ArrayInfo& info = arrays[o.Info()];
        kind = SlotFor(info.element);
        primitive = info.element.primitive;
        offset = o.data + uint32_t(index) * SlotWidth(info.element);
    }
};

} // namespace formats
