#pragma once
// Reads an MS-NRBF stream (version 1.0) into an NrbfGraph. Every record a valid writer emits for
// an object graph is understood: header, libraries, the four class records and class-with-id,
// strings, the four array records, primitives typed and raw, member references in either
// direction, nulls singly and in runs, message end. Remoting records (method call and return)
// are refused.
//
// The bytes are outside input: counts and lengths are bounded by the bytes that remain, objects,
// array elements and inline nesting by NrbfLimits, and every failure is reported as a message
// with the byte offset at which it was found ("… (at byte N)"; ErrorKind::TooLarge for a limit,
// Malformed for the rest). Never throws on bad input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/Result.h"
#include "formats/NrbfGraph.h"

namespace formats {

struct NrbfLimits {
    uint32_t maxObjects = 1u << 20;
    // Array elements over the whole stream. A null run claims many elements in a few bytes, so
    // elements are also held to four per byte of the stream (plus 4096): a list's spare slots
    // never outnumber the ones it uses, and a stream's arrays cost memory in proportion to it.
    uint64_t maxElements = 1u << 21;
    uint32_t maxDepth = 64;
    uint32_t maxMembers = 4096;
    uint32_t maxRank = 32;
    // Memory of the model itself (values, metadata, texts), so that records that are small on the
    // wire but large in memory cannot multiply the stream's size.
    uint64_t maxModelBytes = 64u << 20;
};

// What a reader knows of a class that a stream may send without member types. A class record
// without types (SystemClassWithMembers, ClassWithMembers) relies on the reader knowing the
// class: a .NET writer told to write types only when needed emits them and writes members of a
// primitive type raw, with nothing to tell their type or even where they end. Name those members
// here; members not named come as records, as in any class record without types.
struct KnownMember {
    std::string_view name;
    PrimitiveType primitive;
};

struct KnownClass {
    std::string_view name;
    std::string_view library; // empty for a system class
    std::span<const KnownMember> members;
};

class NrbfReader {
  public:
    static base::Result<NrbfGraph> Read(std::span<const uint8_t> bytes, const NrbfLimits& limits = {});
    // The same, reading class records without types of the known classes with those members' raw
    // values. Other writers box such values (MemberPrimitiveTyped) instead; a stream that does not
    // read with the known types is read once more as Read reads it, and only if that fails too is
    // it refused, with the error of the first reading.
    static base::Result<NrbfGraph> Read(std::span<const uint8_t> bytes, std::span<const KnownClass> known,
                                        const NrbfLimits& limits = {});
};

} // namespace formats
