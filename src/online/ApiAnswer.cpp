/*
 * Turns members of a parsed JSON answer into C++ values. Member finds the entry, the reader checks
 * its JSON type, and a mismatch goes through Malformed, so a missing and an ill-typed member both
 * surface as MemberError. Int and Int64 share WholeNumber and differ in the range they pass.
 * Numbers sent as text and dates in the en-US form are parsed by GameManager::formatCultureInfo.
 * Has and Status report absence through their return value instead of throwing.
 */
#include "online/ApiAnswer.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "persistence/GameManager.h"

namespace navaz {
namespace {

using nlohmann::json;

// A JSON null counts as absent. The result refers into `object`, so it is valid only as long as
// that object lives unchanged; Object and Array pass the same reference on to their callers.
const json& Member(const json& object, std::string_view name) {
    if (!object.is_object()) throw ApiAnswer::MemberError("the answer is not an object");
    auto it = object.find(name);
    if (it == object.end() || it->is_null())
        throw ApiAnswer::MemberError("the answer has no \"" + std::string(name) + "\"");
    return *it;
}

[[noreturn]] void Malformed(std::string_view name, std::string_view wanted, const json& value) {
    // The `replace` handler keeps dump from throwing its own exception on invalid UTF-8. The
    // quoted value is cut to 64 bytes to keep the message short.
    throw ApiAnswer::MemberError("\"" + std::string(name) + "\" is not " + std::string(wanted) + ": " +
                                 value.dump(-1, ' ', false, json::error_handler_t::replace).substr(0, 64));
}

int64_t WholeNumber(const json& value, std::string_view name, int64_t lo, int64_t hi) {
    std::optional<int64_t> v;
    if (value.is_number_integer()) {
        // Above the int64_t maximum the conversion would wrap: 9223372036854775808 would become a
        // negative number and pass the range check of Int64.
        if (value.is_number_unsigned() &&
            value.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
            Malformed(name, "a whole number in range", value);
        v = value.get<int64_t>();
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        // 3.0 reads as 3, while 3.5 and NaN differ from their truncation and leave `v` empty for
        // the check below.
        if (std::trunc(d) == d && d >= double(lo) && d <= double(hi)) v = int64_t(d);
    } else if (value.is_string()) {
        v = GameManager::formatCultureInfo.ParseInt(value.get_ref<const std::string&>());
    }
    if (!v || *v < lo || *v > hi) Malformed(name, "a whole number in range", value);
    return *v;
}

} // namespace

// Treats null as absent just as Member does, so after a true result a reader can fail only on the
// value's form.
bool ApiAnswer::Has(const json& object, std::string_view name) {
    if (!object.is_object()) return false;
    auto it = object.find(name);
    return it != object.end() && !it->is_null();
}

std::string ApiAnswer::Text(const json& object, std::string_view name) {
    const json& v = Member(object, name);
    if (v.is_string()) return v.get<std::string>();
    // A number or boolean is taken in its JSON spelling: 3 gives "3", true gives "true".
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
    // A value too large for a float, such as 1e39, ends up as infinity and is refused here.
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

std::optional<DateTime> ApiAnswer::ParseTime(std::string_view text) {
    // 2026-12-23T09:54:51Z, with optional fractions and an optional zone (Z or ±HH:MM).
    auto number = [&](size_t at, size_t digits, int& out) {
        if (at + digits > text.size()) return false;
        auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + digits, out);
        // from_chars stops at the first character that is no digit, so the end must be compared
        // too: "1a" yields 1 but stops one short and is rejected.
        return ec == std::errc() && end == text.data() + at + digits;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() >= 19 && text[4] == '-' && text[7] == '-' && (text[10] == 'T' || text[10] == ' ') &&
        text[13] == ':' && text[16] == ':' && number(0, 4, year) && number(5, 2, month) &&
        number(8, 2, day) && number(11, 2, hour) && number(14, 2, minute) && number(17, 2, second)) {
        // Once the ISO layout has matched, a bad field ends the parse; the en-US form is not tried
        // on such a text.
        if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
            return std::nullopt;
        size_t at = 19;
        // Fractions are skipped, not rounded: 51.9 seconds stays 51.
        if (at < text.size() && text[at] == '.') {
            ++at;
            while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
                ++at;
        }
        const DateTime written = DateTime::FromCivil(year, unsigned(month), unsigned(day), unsigned(hour),
                                                     unsigned(minute), unsigned(second));
        // How many seconds local time is ahead of UTC. At +03:30 it is 12600, so 09:54:51Z becomes
        // 13:24:51.
        const int64_t localOffset = GameManager::LocalNow() - GameManager::UtcNow();
        if (at == text.size()) return written; // no zone: local time
        if (text.substr(at) == "Z") return written.AddSeconds(localOffset);
        int zh = 0, zm = 0;
        if (text.size() == at + 6 && (text[at] == '+' || text[at] == '-') && text[at + 3] == ':' &&
            number(at + 1, 2, zh) && number(at + 4, 2, zm) && zh <= 23 && zm <= 59) {
            // The written zone is taken off before the local offset is added. For 09:54:51+02:00
            // and local time at +03:30 that is 12600 - 7200 = 5400 seconds, giving 11:24:51.
            const int64_t zone = (text[at] == '-' ? -1 : 1) * (zh * 3600 + zm * 60);
            return written.AddSeconds(localOffset - zone);
        }
        return std::nullopt;
    }
    return GameManager::formatCultureInfo.ParseDate(text);
}

DateTime ApiAnswer::Time(const json& object, std::string_view name) {
    const json& v = Member(object, name);
    std::optional<DateTime> t;
    if (v.is_string()) t = ParseTime(v.get_ref<const std::string&>());
    if (!t) Malformed(name, "a date and time", v);
    return *t;
}

std::string ApiAnswer::Status(const json& object) {
    if (!object.is_object()) return {};
    auto it = object.find("status");
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace navaz
