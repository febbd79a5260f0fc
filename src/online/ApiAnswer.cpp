#include "online/ApiAnswer.h"

#include <cmath>
#include <limits>

#include "persistence/GameManager.h"

namespace navaz {
namespace {

using nlohmann::json;

const json& Member(const json& object, std::string_view name) {
    if (!object.is_object()) throw ApiAnswer::MemberError("the answer is not an object");
    auto it = object.find(name);
    if (it == object.end() || it->is_null())
        throw ApiAnswer::MemberError("the answer has no \"" + std::string(name) + "\"");
    return *it;
}

[[noreturn]] void Malformed(std::string_view name, std::string_view wanted, const json& value) {
    throw ApiAnswer::MemberError("\"" + std::string(name) + "\" is not " + std::string(wanted) + ": " +
                                 value.dump(-1, ' ', false, json::error_handler_t::replace).substr(0, 64));
}

int64_t WholeNumber(const json& value, std::string_view name, int64_t lo, int64_t hi) {
    std::optional<int64_t> v;
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() &&
            value.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
            Malformed(name, "a whole number in range", value);
        v = value.get<int64_t>();
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::trunc(d) == d && d >= double(lo) && d <= double(hi)) v = int64_t(d);
    } else if (value.is_string()) {
        v = GameManager::formatCultureInfo.ParseInt(value.get_ref<const std::string&>());
    }
    if (!v || *v < lo || *v > hi) Malformed(name, "a whole number in range", value);
    return *v;
}

} // namespace

bool ApiAnswer::Has(const json& object, std::string_view name) {
    if (!object.is_object()) return false;
    auto it = object.find(name);
    return it != object.end() && !it->is_null();
}

std::string ApiAnswer::Text(const json& object, std::string_view name) {
    const json& v = Member(object, name);
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number() || v.is_boolean()) return v.dump();
    Malformed(name, "a text", v);
}

int32_t ApiAnswer::Int(const json& object, std::string_view name) {
    return int32_t(WholeNumber(Member(object, name), name, std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max()));
}

int64_t ApiAnswer::Int64(const json& object, std::string_view name) {
    return WholeNumber(Member(object, name), name, std::numeric_limits<int64_t>::min(),
                       std::numeric_limits<int64_t>::max());
}

float ApiAnswer::Float(const json& object, std::string_view name) {
    const json& v = Member(object, name);
    std::optional<float> f;
    if (v.is_number())
        f = v.get<float>();
    else if (v.is_string())
        f = GameManager::formatCultureInfo.ParseFloat(v.get_ref<const std::string&>());
    if (!f || !std::isfinite(*f)) Malformed(name, "a number", v);
    return *f;
}

bool ApiAnswer::Bool(const json& object, std::string_view name) {
    const json& v = Member(object, name);
    if (!v.is_boolean()) Malformed(name, "true or false", v);
    return v.get<bool>();
}

const json& ApiAnswer::Object(const json& object, std::string_view name) {
    const json& v = Member(object, name);
    if (!v.is_object()) Malformed(name, "an object", v);
    return v;
}

const json& ApiAnswer::Array(const json& object, std::string_view name) {
    const json& v = Member(object, name);
    if (!v.is_array()) Malformed(name, "a list", v);
    return v;
}

std::string ApiAnswer::Status(const json& object) {
    if (!object.is_object()) return {};
    auto it = object.find("status");
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace navaz
