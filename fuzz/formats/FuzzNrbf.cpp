// Any graph the reader accepts, the writer writes; what it writes reads back and writes again to
// the very same bytes.
#include <cstdint>
#include <cstdlib>

#include "formats/NrbfReader.h"
#include "formats/NrbfWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    formats::NrbfGraph graph;
    formats::NrbfError error;
    if (!formats::NrbfReader::Read(std::span(data, size), graph, error)) return 0;
    const auto bytes = formats::NrbfWriter::Write(graph);
    formats::NrbfGraph again;
    if (!formats::NrbfReader::Read(bytes, again, error)) std::abort();
    if (formats::NrbfWriter::Write(again) != bytes) std::abort();
    return 0;
}
