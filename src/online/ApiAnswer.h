#pragma once
// Reading the members of the service's answers (JSON objects). A member that is absent, or of
// a form its reader does not take, throws MemberError naming it: a handler that reads what it
// needs and lets that propagate makes its call fail the way a broken answer should.
// Texts read as texts; whole numbers and fractions take a JSON number or a decimal text in the
// en-US form; booleans take a JSON boolean.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "persistence/DateTime.h"

namespace navaz {

class ApiAnswer {
  public:
    class MemberError : public std::runtime_error {
      public:
        using std::runtime_error::runtime_error;
    };

    static bool Has(const nlohmann::json& object, std::string_view name);
    static std::string Text(const nlohmann::json& object, std::string_view name);
    static int32_t Int(const nlohmann::json& object, std::string_view name);
    static int64_t Int64(const nlohmann::json& object, std::string_view name);
    static float Float(const nlohmann::json& object, std::string_view name);
    static bool Bool(const nlohmann::json& object, std::string_view name);
    static const nlohmann::json& Object(const nlohmann::json& object, std::string_view name);
    static const nlohmann::json& Array(const nlohmann::json& object, std::string_view name);

    // The service's "now" in local time: ISO 8601 ("2026-12-23T09:54:51Z", fractions and a
    // ±HH:MM zone allowed, no zone read as local time) or the en-US form ("12/23/2026 9:54:51 AM",
    // local time). The zone of local time is the wall clock's.
    static DateTime Time(const nlohmann::json& object, std::string_view name);
    static std::optional<DateTime> ParseTime(std::string_view text);

    // "status" when it is a text, else empty.
    static std::string Status(const nlohmann::json& object);
};

} // namespace navaz
