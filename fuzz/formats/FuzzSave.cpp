// Save files from a damaged disk or a tampered copy: decoding must refuse them or give a record
// that encodes and decodes to the same entries.
#include <cstdint>
#include <cstdlib>

#include "persistence/SaveSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto record = navaz::SaveSystem::Decode(std::span(data, size));
    if (!record) return 0;
    const auto bytes = navaz::SaveSystem::Encode(*record);
    auto again = navaz::SaveSystem::Decode(bytes);
    if (!again || again->items.size() != record->items.size() || again->dId != record->dId) std::abort();
    for (size_t i = 0; i < record->items.size(); ++i)
        if (again->items[i].key != record->items[i].key || again->items[i].value != record->items[i].value)
            std::abort();
    if (navaz::SaveSystem::Encode(*again) != bytes) std::abort();
    return 0;
}
