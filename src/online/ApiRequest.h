#pragma once
// The request object of the service's API: members that are all text, in the order they were
// added. Its text form is both what travels (as Base64 in the form field "inputParams") and the
// key of the answer cache, so it is fixed to the byte:
//     {"type":"GetNewMusics", "page":"1", "perPage":"200"}
// Names and values are escaped for backslash, double quote, LF, CR, tab, backspace and form feed
// only; every other character, Persian letters included, is written as it is.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Result.h"

namespace navaz {

class ApiRequest {
  public:
    using Member = std::pair<std::string, std::string>;

    ApiRequest() = default;
    // A request whose first member is "type": the method.
    explicit ApiRequest(std::string type) { Add("type", std::move(type)); }

    ApiRequest& Add(std::string name, std::string value);
    // Whole numbers in decimal text.
    ApiRequest& Add(std::string name, int64_t value) { return Add(std::move(name), std::to_string(value)); }
    ApiRequest& Add(std::string name, int value) { return Add(std::move(name), int64_t(value)); }
    ApiRequest& Add(std::string name, const char* value) { return Add(std::move(name), std::string(value)); }

    const std::vector<Member>& Members() const { return members; }
    // The value of the first member of that name, or null.
    const std::string* Find(std::string_view name) const;
    // The method, or empty.
    std::string Type() const;

    std::string ToString() const;
    static std::string Escape(std::string_view text);

    // A general JSON object as a request: members in its order, text values as they are,
    // numbers and booleans as their JSON text ("3", "0.75", "true"), anything else as its JSON
    // text. Refused when it is not an object.
    static base::Result<ApiRequest> FromJson(const nlohmann::ordered_json& object);

  private:
    std::vector<Member> members;
};

} // namespace navaz
