/*
 * Builds and checks the .NET generic list shape inside an NRBF object graph: a list object with
 * `_items`, `_size` and `_version`, whose `_items` refers to a separate array. For writing,
 * AddListClass comes first and its result is passed to NewList. For reading, ReadList validates
 * the list and its array, then ListElements::At checks each element as it is fetched. Bad input
 * comes back as a Malformed error whose text begins with the caller's own name for the value.
 */
#include "formats/NrbfDotNet.h"

#include <string>

namespace formats {

namespace {

base::Error Malformed(std::string message) {
    return {base::ErrorKind::Malformed, std::move(message)};
}

std::string Named(std::string_view what, std::string_view rest) {
    std::string text(what);
    text += rest;
    return text;
}

// Turns an absent member into an error, where FindMember reports it as an empty optional.
base::Result<NrbfValue> Member(const NrbfGraph& g, uint32_t object, std::string_view name,
                               std::string_view owner) {
    if (auto v = FindMember(g, object, name)) return *v;
    return Malformed(Named(owner, " has no member \"" + std::string(name) + "\""));
}

base::Result<int32_t> Int32Member(const NrbfGraph& g, uint32_t object, std::string_view name,
                                  std::string_view owner) {
    auto v = Member(g, object, name, owner);
    if (!v) return v.Error();
    if (!v->Is(PrimitiveType::Int32)) return Malformed(Named(name, " is not an Int32"));
    return v->AsInt32();
}

} // namespace

// Names and types are appended in pairs, so the same index describes one member in both vectors.
// That order is also the index order SetMember relies on.
ClassInfo MakeClass(std::string_view name, int32_t library,
                    std::initializer_list<std::pair<std::string_view, MemberType>> members) {
    ClassInfo info;
    info.name = name;
    info.library = library;
    for (const auto& [memberName, type] : members) {
        info.memberNames.emplace_back(memberName);
        info.memberTypes.push_back(type);
    }
    return info;
}

// The library is compared by name, because the numeric id only has meaning within one graph.
base::Result<void> RequireClass(const NrbfGraph& g, uint32_t object, std::string_view name,
                                std::string_view library, std::string_view what) {
    const ClassInfo* info = g.ClassOf(object);
    if (!info) return Malformed(Named(what, " is not a class instance"));
    if (info->name != name) return Malformed(Named(what, " is of class \"" + info->name + "\""));
    if (g.LibraryName(info->library) != library)
        return Malformed(Named(what, " is not in the expected library"));
    return {};
}

std::optional<NrbfValue> FindMember(const NrbfGraph& g, uint32_t object, std::string_view name) {
    const int index = g.MemberIndex(object, name);
    if (index < 0) return std::nullopt;
    return g.Member(object, size_t(index));
}

// The list class itself belongs to the system library, while `library` is the one that holds the
// element type named by the array class.
uint32_t AddListClass(NrbfGraph& g, const ListShape& shape, int32_t library) {
    return g.AddClass(MakeClass(shape.listClass, systemLibrary,
                                {{"_items", MemberType::Class(std::string(shape.arrayClass), library)},
                                 {"_size", MemberType::Primitive(PrimitiveType::Int32)},
                                 {"_version", MemberType::Primitive(PrimitiveType::Int32)}}));
}

// The array gets `capacity` slots and `_size` records how many are in use: capacity 4 with count 3
// leaves one spare slot. Count must not exceed capacity, or ReadList will reject the result. The
// slots are not filled here; the caller does that through the returned array.
NewListObjects NewList(NrbfGraph& g, uint32_t listClass, const ListShape& shape, int32_t library,
                       size_t capacity, size_t count, int32_t version) {
    const uint32_t list = g.NewClassObject(listClass);
    ArrayInfo a;
    a.lengths = {int32_t(capacity)};
    a.element = MemberType::Class(std::string(shape.elementClass), library);
    const uint32_t array = g.NewArray(std::move(a));
    // Indexes 0, 1 and 2 follow the member order in AddListClass, so the two must change together.
    g.SetMember(list, 0, NrbfValue::Object(array));
    g.SetMember(list, 1, NrbfValue::Int32(int32_t(count)));
    g.SetMember(list, 2, NrbfValue::Int32(version));
    return {list, array};
}

// Checks run from the outside in, so each step can rely on the one before. Only the list's shape
// is verified; the elements are left to ListElements::At.
base::Result<ListItems> ReadList(const NrbfGraph& g, const NrbfValue& v, const ListShape& shape,
                                 ListVersion version, std::string_view what) {
    if (!v.IsObject()) return Malformed(Named(what, " is missing"));
    const ClassInfo* info = g.ClassOf(v.object);
    if (!info || info->name != shape.listClass || info->library != systemLibrary)
        return Malformed(Named(what, " is not a list of the expected class"));
    const auto items = Member(g, v.object, "_items", "the list");
    if (!items) return items.Error();
    const auto size = Int32Member(g, v.object, "_size", "the list");
    if (!size) return size.Error();
    // The counter must exist and be an Int32, but its value is not used.
    if (version == ListVersion::Required)
        if (auto counter = Int32Member(g, v.object, "_version", "the list"); !counter) return counter.Error();
    if (!items->IsObject()) return Malformed(Named(what, " has no element array"));
    const ArrayInfo* array = g.ArrayOf(items->object);
    // Only a one-dimensional array of the exact element class and library is accepted.
    if (!array || array->lengths.size() != 1 || array->element.binaryType != BinaryType::Class ||
        array->element.className != shape.elementClass ||
        g.LibraryName(array->element.library) != shape.library)
        return Malformed(Named(what, " element array is not an array of " + std::string(shape.elementClass)));
    if (array->lowerBounds.front() != 0) return Malformed(Named(what, " element array does not start at 0"));
    // Spare capacity is fine, but a size of 5 over a 4-slot array is an error. The negative test
    // comes first because the cast would turn -1 into a huge number.
    if (*size < 0 || uint32_t(*size) > g.objects[items->object].size)
        return Malformed(Named(what, " size " + std::to_string(*size) + " does not fit its array"));
    return ListItems{items->object, uint32_t(*size)};
}

// Fetches one element and makes sure it is an object of the expected class; index should be below
// the count from ReadList.
base::Result<uint32_t> ListElements::At(uint32_t index, std::string_view what) {
    const NrbfValue v = graph.Element(items.array, index);
    if (!v.IsObject()) return Malformed(Named(what, " " + std::to_string(index) + " is null"));
    const NrbfObject& o = graph.objects[v.object];
    // Elements that share the class record accepted last skip the name and library comparisons,
    // which keeps long uniform lists cheap. A different record goes through the full check and is
    // then remembered.
    if (o.Kind() == ObjectKind::Class && o.Info() == checkedClass) return v.object;
    const ClassInfo* info = graph.ClassOf(v.object);
    if (!info || info->name != shape.elementClass || graph.LibraryName(info->library) != shape.library)
        return Malformed(
            Named(what, " " + std::to_string(index) + " is not of class " + std::string(shape.elementClass)));
    checkedClass = o.Info();
    return v.object;
}

} // namespace formats
