#pragma once
// Reading the members of the service's answers (JSON objects). A member that is absent, or of
// a form its reader does not take, throws MemberError naming it: a handler that reads what it
// needs and lets that propagate makes its call fail the way a broken answer should.
// Texts read as texts; whole numbers and fractions take a JSON number or a decimal text in the
// en-US form; booleans take a JSON boolean.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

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

    // "status" when it is a text, else empty.
    static std::string Status(const nlohmann::json& object);
};

} // namespace navaz
