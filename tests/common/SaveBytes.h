/*
 * Writes one .NET binary serialization stream in a single forward pass: header, library, root
 * object, list, array, items, end mark. Objects are referred to before their own records appear,
 * so ids are reserved ahead from one counter, and the order of the writes decides the numbering.
 * The fields vary the encoding, not the saved texts.
 */
#pragma once
// A save file assembled record by record from the layout in docs/formats.md, independent of the
// library's writer, with the liberties another valid writer may take.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Base64.h"

namespace savebytes {

struct SaveStream {
    std::optional<std::string> dId;
    std::vector<std::pair<std::string, std::string>> items; // plain texts
    // Slots in the written array, with nulls after the items. Keep it at least items.size() and at
    // most 255 above that, since the null count goes into one byte.
    int32_t capacity = 4;
    int32_t version = 0;
    bool reuseStrings = true;
    bool repeatMetadata = false;
    // Class records without member types (kinds 2 and 3), the list's counts raw, as a .NET writer
    // emits when it writes types only when needed.
    bool untyped = false;
    // With start 10 and step 5, ids 1, 2, 3 are written as 10, 15, 20.
    int32_t idStart = 1, idStep = 1; // renumbering of the ids 1, 2, 3, ...

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b;
        auto u8 = [&](uint8_t v) { b.push_back(v); };
        auto i32 = [&](int32_t v) {
            for (int k = 0; k < 4; ++k)
                b.push_back(uint8_t(uint32_t(v) >> (8 * k)));
        };
        auto str = [&](const std::string& t) {
            // The byte length goes out 7 bits at a time, lowest first, the top bit set while more
            // follow: 200 becomes 0xC8, 0x01.
            for (uint32_t n = uint32_t(t.size());; n >>= 7) {
                b.push_back(uint8_t((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
                if (n <= 0x7F) break;
            }
            b.insert(b.end(), t.begin(), t.end());
        };
        auto id = [&](int32_t n) { return idStart + (n - 1) * idStep; };
        const std::string lib = "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
        const std::string list = "System.Collections.Generic.List`1[[SaveSystem+SaveData+Item, " + lib + "]]";
        int32_t next = 3;
        std::map<std::string, int32_t> written;
        auto text = [&](const std::string& t) {
            auto it = written.find(t);
            if (reuseStrings && it != written.end()) {
                u8(9);
                i32(id(it->second));
                return;
            }
            // Only a new string record uses up an id; a null or a reference to an earlier text
            // takes none.
            written[t] = next;
            u8(6);
            i32(id(next++));
            str(t);
        };
        u8(0), i32(id(1)), i32(-1), i32(1), i32(0);
        u8(12), i32(id(2)), str(lib);
        u8(untyped ? 3 : 5), i32(id(1)), str("SaveSystem+SaveData"), i32(2), str("dId"), str("items");
        if (!untyped) u8(1), u8(3), str(list);
        i32(id(2));
        if (dId) {
            text(*dId);
        } else {
            u8(10);
        }
        // With a dId the string has id 3, the list 4 and the array 5; a null dId moves the list to
        // 3.
        const int32_t listId = next++;
        u8(9), i32(id(listId));
        const int32_t arrayId = next++;
        u8(untyped ? 2 : 4), i32(id(listId)), str(list), i32(3), str("_items"), str("_size"), str("_version");
        if (!untyped) u8(4), u8(0), u8(0), str("SaveSystem+SaveData+Item[]"), i32(id(2)), u8(8), u8(8);
        u8(9), i32(id(arrayId)), i32(int32_t(items.size())), i32(version);
        // The array names its items before their records come, so their ids are set aside as one
        // block; strings inside the items number on after it.
        const int32_t firstItem = next;
        next += int32_t(items.size());
        u8(7), i32(id(arrayId)), u8(0), i32(1), i32(capacity), u8(4), str("SaveSystem+SaveData+Item"),
            i32(id(2));
        for (size_t i = 0; i < items.size(); ++i)
            u8(9), i32(id(firstItem + int32_t(i)));
        const int32_t spare = capacity - int32_t(items.size());
        // Capacity 4 with 3 items ends in a single null record; with 1 item, in one record
        // counting 3 nulls; a full array adds nothing.
        if (spare == 1) u8(10);
        if (spare > 1) u8(13), u8(uint8_t(spare));
        for (size_t i = 0; i < items.size(); ++i) {
            if (i == 0 || repeatMetadata) {
                u8(untyped ? 3 : 5), i32(id(firstItem + int32_t(i))), str("SaveSystem+SaveData+Item"), i32(2),
                    str("key"), str("value");
                if (!untyped) u8(1), u8(1);
                i32(id(2));
            } else {
                // Later items give the first item's id in place of the class layout, so that full
                // record has to come earlier in the stream.
                u8(1), i32(id(firstItem + int32_t(i))), i32(id(firstItem));
            }
            // Keys and values are stored as Base64, while dId goes in as it is. Reuse compares the
            // encoded texts.
            text(base::Base64::Encode(items[i].first));
            text(base::Base64::Encode(items[i].second));
        }
        u8(11);
        return b;
    }
};

} // namespace savebytes
