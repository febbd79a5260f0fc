// Any graph the reader accepts, the writer writes; what it writes reads back and writes again to
// the very same bytes.
#include <cstdint>
#include <cstdlib>

#include "formats/NrbfReader.h"
#include "formats/NrbfWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto graph = formats::NrbfReader::Read(std::span(data, size));
    if (!graph) return 0;
    const auto bytes = formats::NrbfWriter::Write(*graph);
    const auto again = formats::NrbfReader::Read(bytes);
    if (!again) std::abort();
    if (formats::NrbfWriter::Write(*again) != bytes) std::abort();
    return 0;
}
