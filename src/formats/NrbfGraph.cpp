/*
 * Turns class and array descriptions into byte layouts and moves values in and out of the packed
 * arena. The New functions append a table entry and grow the arena by zeroed slots; the setters
 * and getters check their indices, locate a slot and hand it to Encode or Decode. Callers name
 * objects by table index while slots hold object ids, so Encode translates index to id and Decode
 * goes back through FindObject. A class must be added before its objects, because its layout
 * decides how many arena bytes an object gets.
 */
#include "formats/NrbfGraph.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace formats {

// The arena keeps values in their wire order; see ClassInfo::rawPrimitives.
static_assert(std::endian::native == std::endian::little, "the value arena assumes a little-endian host");

namespace {

// A tagged slot holds the tag in byte 0, the primitive type in byte 1, an object id in bytes 4 to
// 7 or a primitive's bits in bytes 8 to 15. The null tag is 0, so a freshly zeroed slot already
// reads as null.
constexpr uint32_t taggedWidth = 16;
constexpr uint8_t tagNull = 0, tagPrimitive = 1, tagReference = 2;

// Slots are packed without padding, so an Int32 after a Boolean sits at offset 1; memcpy reads it
// where a cast pointer would be misaligned. The offset is not checked here and must come from a
// layout.
template <typename T> T Load(const std::vector<uint8_t>& data, uint32_t offset) {
    T v;
    std::memcpy(&v, data.data() + offset, sizeof v);
    return v;
}

template <typename T> void Store(std::vector<uint8_t>& data, uint32_t offset, T v) {
    std::memcpy(data.data() + offset, &v, sizeof v);
}

} // namespace

// Widths in the arena, which for Char and Decimal differ from the stream form. Zero marks a type
// that cannot be stored, and Encode and the reader use it as their test for an invalid type.
uint32_t NrbfGraph::PrimitiveWidth(PrimitiveType type) {
    switch (type) {
    case PrimitiveType::Boolean:
    case PrimitiveType::Byte:
    case PrimitiveType::SByte:
        return 1;
    case PrimitiveType::Int16:
    case PrimitiveType::UInt16:
        return 2;
    case PrimitiveType::Char:    // code point
    case PrimitiveType::Decimal: // index into decimals
    case PrimitiveType::Int32:
    case PrimitiveType::UInt32:
    case PrimitiveType::Single:
        return 4;
    case PrimitiveType::Double:
    case PrimitiveType::Int64:
    case PrimitiveType::UInt64:
    case PrimitiveType::TimeSpan:
    case PrimitiveType::DateTime:
        return 8;
    default:
        return 0;
    }
}

// Only a member declared as Object can hold either a primitive or a reference and so needs a tag.
// The other non-primitive types are stored as a bare object id, with 0 for null.
SlotKind NrbfGraph::SlotFor(const MemberType& type) {
    switch (type.binaryType) {
    case BinaryType::Primitive:
        return SlotKind::Primitive;
    case BinaryType::Object:
        return SlotKind::Tagged;
    default:
        return SlotKind::Reference;
    }
}

uint32_t NrbfGraph::SlotWidth(const MemberType& type) {
    switch (SlotFor(type)) {
    case SlotKind::Primitive:
        return PrimitiveWidth(type.primitive);
    case SlotKind::Reference:
        return 4;
    case SlotKind::Tagged:
        return taggedWidth;
    }
    return 0;
}

// Members typed Int32, Boolean and Object get offsets 0, 4 and 5 and a dataSize of 21. Without
// types a slot could hold anything, so all of them become 16-byte tagged slots.
void NrbfGraph::LayOut(ClassInfo& info) {
    info.slotOffsets.clear();
    info.slotKinds.clear();
    const bool typed = !info.memberTypes.empty();
    uint32_t offset = 0;
    for (size_t i = 0; i < info.memberNames.size(); ++i) {
        info.slotOffsets.push_back(offset);
        info.slotKinds.push_back(typed ? SlotFor(info.memberTypes[i]) : SlotKind::Tagged);
        offset += typed ? SlotWidth(info.memberTypes[i]) : taggedWidth;
    }
    info.dataSize = offset;
    info.rawPrimitives = typed;
    // Char and Decimal rule out the raw copy: the stream writes them as UTF-8 and as text, while
    // their slots hold a code point and an index.
    for (size_t i = 0; i < info.memberNames.size() && info.rawPrimitives; ++i) {
        const MemberType& t = info.memberTypes[i];
        info.rawPrimitives = t.binaryType == BinaryType::Primitive && t.primitive != PrimitiveType::Char &&
                             t.primitive != PrimitiveType::Decimal;
    }
}

int32_t NrbfGraph::AddLibrary(std::string name) {
    libraries.push_back(std::move(name));
    return int32_t(libraries.size() - 1);
}

uint32_t NrbfGraph::AddClass(ClassInfo info) {
    // LayOut indexes memberTypes by member, so a typed class needs as many types as names. An
    // untyped one keeps the list empty, which is how LayOut recognises it.
    if (info.hasTypes || !info.memberTypes.empty()) info.memberTypes.resize(info.memberNames.size());
    LayOut(info);
    classes.push_back(std::move(info));
    return uint32_t(classes.size() - 1);
}

// The first object gets id 1, leaving 0 for null, and ids rise with the index, which keeps the
// table sorted for FindObject. An unknown class index throws from at().
uint32_t NrbfGraph::NewClassObject(uint32_t classIndex) {
    const ClassInfo& info = classes.at(classIndex);
    objects.push_back(NrbfObject::Make(int32_t(objects.size() + 1), ObjectKind::Class, classIndex,
                                       uint32_t(data.size()), uint32_t(info.memberNames.size())));
    data.resize(data.size() + info.dataSize);
    return uint32_t(objects.size() - 1);
}

uint32_t NrbfGraph::NewString(std::string_view value) {
    objects.push_back(NrbfObject::Make(int32_t(objects.size() + 1), ObjectKind::String, 0,
                                       uint32_t(text.size()), uint32_t(value.size())));
    text.append(value);
    return uint32_t(objects.size() - 1);
}

uint32_t NrbfGraph::NewArray(ArrayInfo info) {
    // Lengths 3 and 4 give 12 elements; a negative length counts as zero and makes the array
    // empty.
    uint64_t count = 1;
    for (int32_t n : info.lengths)
        count *= uint64_t(std::max(n, 0));
    if (info.lowerBounds.size() != info.lengths.size()) info.lowerBounds.assign(info.lengths.size(), 0);
    objects.push_back(NrbfObject::Make(int32_t(objects.size() + 1), ObjectKind::Array,
                                       uint32_t(arrays.size()), uint32_t(data.size()), uint32_t(count)));
    data.resize(data.size() + count * SlotWidth(info.element));
    arrays.push_back(std::move(info));
    return uint32_t(objects.size() - 1);
}

// The pointer leads into the arena vector, so creating another class object or array may
// invalidate it.
const uint8_t* NrbfGraph::RawValues(uint32_t object) const {
    const ClassInfo* info = ClassOf(object);
    if (!info || !info->rawPrimitives) return nullptr;
    return data.data() + objects[object].data;
}

uint8_t* NrbfGraph::RawValues(uint32_t object) {
    return const_cast<uint8_t*>(static_cast<const NrbfGraph*>(this)->RawValues(object));
}

int32_t NrbfGraph::ReferenceAt(uint32_t offset) const {
    return Load<int32_t>(data, offset);
}

NrbfValue NrbfGraph::Decode(SlotKind kind, PrimitiveType primitive, uint32_t offset) const {
    // An id that no object has decodes as null, just like id 0.
    auto objectValue = [this](int32_t id) {
        if (id == 0) return NrbfValue::Null();
        auto index = FindObject(id);
        return index ? NrbfValue::Object(*index) : NrbfValue::Null();
    };
    switch (kind) {
    case SlotKind::Primitive: {
        // Narrow values are zero-extended, not sign-extended: an Int32 of -1 comes back as bits
        // 0xFFFFFFFF.
        uint64_t bits = 0;
        switch (PrimitiveWidth(primitive)) {
        case 1:
            bits = data[offset];
            break;
        case 2:
            bits = Load<uint16_t>(data, offset);
            break;
        case 4:
            bits = Load<uint32_t>(data, offset);
            break;
        case 8:
            bits = Load<uint64_t>(data, offset);
            break;
        default:
            break;
        }
        return NrbfValue::Raw(primitive, bits);
    }
    case SlotKind::Reference:
        return objectValue(Load<int32_t>(data, offset));
    case SlotKind::Tagged: {
        const uint8_t tag = data[offset];
        if (tag == tagPrimitive)
            return NrbfValue::Raw(PrimitiveType(data[offset + 1]), Load<uint64_t>(data, offset + 8));
        if (tag == tagReference) return objectValue(Load<int32_t>(data, offset + 4));
        return NrbfValue::Null();
    }
    }
    return NrbfValue::Null();
}

bool NrbfGraph::Encode(SlotKind kind, PrimitiveType primitive, uint32_t offset, const NrbfValue& value) {
    switch (kind) {
    case SlotKind::Primitive:
        // The type must match exactly; an Int16 is refused by an Int32 slot rather than widened.
        if (value.kind != NrbfValue::Kind::Primitive || value.primitive != primitive) return false;
        std::memcpy(data.data() + offset, &value.bits, PrimitiveWidth(primitive));
        return true;
    case SlotKind::Reference:
        // Null passes this test and is stored as id 0. The object's class is not compared with the
        // declared one.
        if (value.kind == NrbfValue::Kind::Primitive || (value.IsObject() && value.object >= objects.size()))
            return false;
        Store<int32_t>(data, offset, value.IsObject() ? objects[value.object].id : 0);
        return true;
    case SlotKind::Tagged:
        std::memset(data.data() + offset, 0, taggedWidth);
        if (value.kind == NrbfValue::Kind::Primitive) {
            if (PrimitiveWidth(value.primitive) == 0) return false;
            data[offset] = tagPrimitive;
            data[offset + 1] = uint8_t(value.primitive);
            Store<uint64_t>(data, offset + 8, value.bits);
        } else if (value.IsObject()) {
            if (value.object >= objects.size()) return false;
            data[offset] = tagReference;
            Store<int32_t>(data, offset + 4, objects[value.object].id);
        } else {
            data[offset] = tagNull;
        }
        return true;
    }
    return false;
}

bool NrbfGraph::SetMember(uint32_t object, size_t member, const NrbfValue& value) {
    // MemberSlot indexes without checks, so the range must be tested first; size is the member
    // count for a class object.
    if (object >= objects.size() || objects[object].Kind() != ObjectKind::Class ||
        member >= objects[object].size)
        return false;
    SlotKind kind;
    PrimitiveType primitive;
    uint32_t offset;
    MemberSlot(object, member, kind, primitive, offset);
    return Encode(kind, primitive, offset, value);
}

bool NrbfGraph::SetElement(uint32_t object, size_t index, const NrbfValue& value) {
    if (object >= objects.size() || objects[object].Kind() != ObjectKind::Array ||
        index >= objects[object].size)
        return false;
    SlotKind kind;
    PrimitiveType primitive;
    uint32_t offset;
    ElementSlot(object, index, kind, primitive, offset);
    return Encode(kind, primitive, offset, value);
}

// An index out of range and a stored null give the same answer, so a caller who must tell them
// apart checks the member first.
NrbfValue NrbfGraph::Member(uint32_t object, size_t member) const {
    if (object >= objects.size() || objects[object].Kind() != ObjectKind::Class ||
        member >= objects[object].size)
        return NrbfValue::Null();
    SlotKind kind;
    PrimitiveType primitive;
    uint32_t offset;
    MemberSlot(object, member, kind, primitive, offset);
    return Decode(kind, primitive, offset);
}

NrbfValue NrbfGraph::Element(uint32_t object, size_t index) const {
    if (object >= objects.size() || objects[object].Kind() != ObjectKind::Array ||
        index >= objects[object].size)
        return NrbfValue::Null();
    SlotKind kind;
    PrimitiveType primitive;
    uint32_t offset;
    ElementSlot(object, index, kind, primitive, offset);
    return Decode(kind, primitive, offset);
}

std::optional<uint32_t> NrbfGraph::FindObjectSlow(int32_t id) const {
    // Needs ids in ascending order. With ids 1, 2 and 5, a search for 4 stops at 5 and yields
    // nullopt.
    auto it = std::lower_bound(objects.begin(), objects.end(), id,
                               [](const NrbfObject& o, int32_t v) { return o.id < v; });
    if (it == objects.end() || it->id != id) return std::nullopt;
    return uint32_t(it - objects.begin());
}

// The view points into the shared text buffer, so a later NewString may invalidate it. An object
// that is no string gives the same empty view as an empty string.
std::string_view NrbfGraph::Text(uint32_t object) const {
    if (object >= objects.size() || objects[object].Kind() != ObjectKind::String) return {};
    return std::string_view(text).substr(objects[object].data, objects[object].size);
}

// The pointer is into the classes vector and may dangle after the next AddClass.
const ClassInfo* NrbfGraph::ClassOf(uint32_t object) const {
    if (object >= objects.size() || objects[object].Kind() != ObjectKind::Class) return nullptr;
    return &classes[objects[object].Info()];
}

const ArrayInfo* NrbfGraph::ArrayOf(uint32_t object) const {
    if (object >= objects.size() || objects[object].Kind() != ObjectKind::Array) return nullptr;
    return &arrays[objects[object].Info()];
}

int NrbfGraph::MemberIndex(uint32_t object, std::string_view name) const {
    const ClassInfo* info = ClassOf(object);
    if (!info) return -1;
    for (size_t i = 0; i < info->memberNames.size(); ++i)
        if (info->memberNames[i] == name) return int(i);
    return -1;
}

const std::string& NrbfGraph::LibraryName(int32_t library) const {
    // Static, so that the returned reference outlives the call when the index is out of range.
    static const std::string none;
    if (library < 0 || size_t(library) >= libraries.size()) return none;
    return libraries[size_t(library)];
}

} // namespace formats
