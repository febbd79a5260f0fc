#pragma once
// One member or element value as the object model hands it out: null, a primitive (raw bits)
// or an object of the graph (by index into NrbfGraph::objects).
#include <bit>
#include <cstdint>

#include "formats/NrbfTypes.h"

namespace formats {

struct NrbfValue {
    enum class Kind : uint8_t { Null, Primitive, Object };

    Kind kind = Kind::Null;
    PrimitiveType primitive = PrimitiveType::None;
    // Primitive: the value's bits, zero-extended; Decimal: an index into NrbfGraph::decimals;
    // Char: the code point.
    uint64_t bits = 0;
    uint32_t object = 0;

    static NrbfValue Null() { return {}; }
    static NrbfValue Object(uint32_t index) { return {Kind::Object, PrimitiveType::None, 0, index}; }
    static NrbfValue Int32(int32_t v) { return Raw(PrimitiveType::Int32, uint32_t(v)); }
    static NrbfValue Int64(int64_t v) { return Raw(PrimitiveType::Int64, uint64_t(v)); }
    static NrbfValue Single(float v) { return Raw(PrimitiveType::Single, std::bit_cast<uint32_t>(v)); }
    static NrbfValue Double(double v) { return Raw(PrimitiveType::Double, std::bit_cast<uint64_t>(v)); }
    static NrbfValue Boolean(bool v) { return Raw(PrimitiveType::Boolean, v ? 1 : 0); }
    static NrbfValue Raw(PrimitiveType type, uint64_t bits) { return {Kind::Primitive, type, bits, 0}; }

    bool IsNull() const { return kind == Kind::Null; }
    bool IsObject() const { return kind == Kind::Object; }
    bool Is(PrimitiveType type) const { return kind == Kind::Primitive && primitive == type; }
    int32_t AsInt32() const { return int32_t(uint32_t(bits)); }
    int64_t AsInt64() const { return int64_t(bits); }
    float AsSingle() const { return std::bit_cast<float>(uint32_t(bits)); }
    double AsDouble() const { return std::bit_cast<double>(bits); }
    bool AsBoolean() const { return bits != 0; }
};

} // namespace formats
