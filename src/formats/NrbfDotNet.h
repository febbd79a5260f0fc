#pragma once
// The .NET shapes the app's files are made of, on an NrbfGraph: class records with named, typed
// members, and System.Collections.Generic.List<T> (an element array, "_size" of whose elements
// count, and the "_version" change counter). The song file and the save file are both such
// graphs; each names its own classes and library.
//
// Readers report through base::Result, with messages that begin with the name the caller gives
// the object ("notes has no element array", "item 3 is null").
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "base/Result.h"
#include "formats/NrbfGraph.h"
#include "formats/NrbfReader.h"

namespace formats {

// Class metadata with member types, for NrbfGraph::AddClass.
ClassInfo MakeClass(std::string_view name, int32_t library,
                    std::initializer_list<std::pair<std::string_view, MemberType>> members);

// That the object is an instance of the class `name` of the library named `library`.
base::Result<void> RequireClass(const NrbfGraph& g, uint32_t object, std::string_view name,
                                std::string_view library, std::string_view what);

// The value of the member of that name; nullopt when the object's class has none.
std::optional<NrbfValue> FindMember(const NrbfGraph& g, uint32_t object, std::string_view name);

// The list classes of one List<T>: the list (a system class) and, in `library`, its element
// array and elements.
struct ListShape {
    std::string_view listClass;
    std::string_view arrayClass;
    std::string_view elementClass;
    std::string_view library;
};

// The members of a List<T> that travel raw, for a reader of class records without types: its
// count and its change counter.
inline constexpr KnownMember listMembers[] = {{"_size", PrimitiveType::Int32},
                                              {"_version", PrimitiveType::Int32}};

// Writing. The list class once per graph, then each list with its array of `capacity` slots,
// of which the first `count` are the elements (set them with SetElement).
uint32_t AddListClass(NrbfGraph& g, const ListShape& shape, int32_t library);
struct NewListObjects {
    uint32_t list = 0;
    uint32_t array = 0;
};
NewListObjects NewList(NrbfGraph& g, uint32_t listClass, const ListShape& shape, int32_t library,
                       size_t capacity, size_t count, int32_t version);

// Reading. Whether the list must carry "_version" (its value is never used).
enum class ListVersion : uint8_t { Required, Ignored };
struct ListItems {
    uint32_t array = 0;
    uint32_t size = 0;
};
base::Result<ListItems> ReadList(const NrbfGraph& g, const NrbfValue& v, const ListShape& shape,
                                 ListVersion version, std::string_view what);

// A list's elements, each checked to be a non-null instance of the element class. Elements
// nearly always share one class record, whose names are then compared once.
class ListElements {
  public:
    ListElements(const NrbfGraph& g, ListItems items, const ListShape& shape)
        : graph(g), items(items), shape(shape) {}
    uint32_t Count() const { return items.size; }
    // The element's object; `what` names one element in messages ("note").
    base::Result<uint32_t> At(uint32_t index, std::string_view what);

  private:
    const NrbfGraph& graph;
    ListItems items;
    ListShape shape;
    uint32_t checkedClass = UINT32_MAX;
};

} // namespace formats
