// Song bytes from anywhere: parse must either refuse them or give a clip whose own byte form
// reads back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "recording/RecordClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const navaz::RecordClip clip = navaz::RecordClip::Parse(std::span(data, size));
        const std::vector<uint8_t> bytes = clip.GetBytes();
        if (navaz::RecordClip::Parse(bytes).GetBytes() != bytes) std::abort();
    } catch (const navaz::RecordClip::ParseError&) {
    }
    return 0;
}
