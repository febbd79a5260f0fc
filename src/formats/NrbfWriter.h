#pragma once
// Writes an NrbfGraph as an MS-NRBF 1.0 stream, the way the standard's reference-and-queue
// scheme does: the root gets id 1; objects are written from a first-in-first-out queue that
// starts with the root; while an object's values are written, every object met for the first
// time takes the next free id, joins the end of the queue and is written as a member reference;
// every string text met for the first time takes the next free id and is written in place, and a
// text already written is a reference to that record. A library record with the next free id
// comes just before the first class record that needs it. The first object of each class carries
// the class metadata (with member types when the class has them), later ones name it by id.
// Nulls among array elements are written as runs.
//
// Objects not reachable from the root are not written.
#include <cstdint>
#include <vector>

#include "formats/NrbfGraph.h"

namespace formats {

class NrbfWriter {
  public:
    static std::vector<uint8_t> Write(const NrbfGraph& graph);
};

} // namespace formats
