// The .NET list and class-record helpers shared by the song and the save file, on graphs built
// by hand: what each reading rule lets through and what it names when it refuses.
#include <gtest/gtest.h>

#include "formats/NrbfDotNet.h"

namespace {

using namespace formats;

constexpr std::string_view lib = "App, Version=1.0.0.0";
constexpr ListShape shape{"System.Collections.Generic.List`1[[Item, App]]", "Item[]", "Item", lib};

// A list of `count` items in an array of `capacity` slots, the list class with or without
// "_version"; `strayAt` puts an instance of another class in that slot.
struct Fixture {
    NrbfGraph g;
    NrbfValue list;

    Fixture(bool withVersion, int32_t capacity, int32_t count, int strayAt = -1) {
        const int32_t l = g.AddLibrary(std::string(lib));
        const uint32_t listClass =
            withVersion ? AddListClass(g, shape, l)
                        : g.AddClass(MakeClass(shape.listClass, systemLibrary,
                                               {{"_items", MemberType::Class("Item[]", l)},
                                                {"_size", MemberType::Primitive(PrimitiveType::Int32)}}));
        const uint32_t item =
            g.AddClass(MakeClass("Item", l, {{"n", MemberType::Primitive(PrimitiveType::Int32)}}));
        const uint32_t other = g.AddClass(MakeClass("Other", l, {}));
        ArrayInfo a;
        a.lengths = {capacity};
        a.element = MemberType::Class("Item", l);
        const uint32_t array = g.NewArray(std::move(a));
        const uint32_t o = g.NewClassObject(listClass);
        g.SetMember(o, 0, NrbfValue::Object(array));
        g.SetMember(o, 1, NrbfValue::Int32(count));
        if (withVersion) g.SetMember(o, 2, NrbfValue::Int32(7));
        for (int32_t i = 0; i < std::min(count, capacity); ++i)
            g.SetElement(array, size_t(i), NrbfValue::Object(g.NewClassObject(i == strayAt ? other : item)));
        list = NrbfValue::Object(o);
        g.root = o;
    }
};

TEST(NrbfDotNet, ListRulesAndWhatTheyName) {
    struct Case {
        const char* what;
        bool withVersion;
        int32_t capacity, count;
        ListVersion version;
        const char* error; // nullptr: read
    };
    const Case cases[] = {
        {"exact", true, 3, 3, ListVersion::Required, nullptr},
        {"spare capacity", true, 8, 3, ListVersion::Required, nullptr},
        {"no change counter, ignored", false, 4, 2, ListVersion::Ignored, nullptr},
        {"no change counter, required", false, 4, 2, ListVersion::Required,
         "the list has no member \"_version\""},
        {"size beyond the array", true, 2, 3, ListVersion::Ignored, "items size 3 does not fit its array"},
        {"negative size", true, 2, -1, ListVersion::Ignored, "items size -1 does not fit its array"},
    };
    for (const Case& c : cases) {
        Fixture f(c.withVersion, c.capacity, c.count);
        const auto items = ReadList(f.g, f.list, shape, c.version, "items");
        if (!c.error) {
            ASSERT_TRUE(items) << c.what << ": " << items.Error().message;
            EXPECT_EQ(items->size, uint32_t(c.count)) << c.what;
            ListElements elements(f.g, *items, shape);
            for (uint32_t i = 0; i < elements.Count(); ++i)
                EXPECT_TRUE(elements.At(i, "item")) << c.what << " " << i;
        } else {
            ASSERT_FALSE(items) << c.what;
            EXPECT_EQ(items.Error().message, c.error) << c.what;
            EXPECT_EQ(items.Error().kind, base::ErrorKind::Malformed);
        }
    }
}

TEST(NrbfDotNet, ElementsOfAnotherClassOrNullAreNamed) {
    Fixture stray(true, 4, 3, 2);
    const auto items = ReadList(stray.g, stray.list, shape, ListVersion::Required, "items");
    ASSERT_TRUE(items);
    ListElements elements(stray.g, *items, shape);
    EXPECT_TRUE(elements.At(0, "item"));
    EXPECT_TRUE(elements.At(1, "item")); // the class checked once is taken on trust after
    const auto other = elements.At(2, "item");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.Error().message, "item 2 is not of class Item");
    const auto spare = elements.At(3, "item"); // past the count, in the spare capacity
    ASSERT_FALSE(spare);
    EXPECT_EQ(spare.Error().message, "item 3 is null");

    // Not a list at all: the root check names the class it found.
    const auto root = RequireClass(stray.g, stray.g.root, "Item", lib, "the root");
    ASSERT_FALSE(root);
    EXPECT_NE(root.Error().message.find("is of class \"System.Collections"), std::string::npos);
    EXPECT_FALSE(ReadList(stray.g, NrbfValue::Null(), shape, ListVersion::Ignored, "items"));
}

} // namespace
