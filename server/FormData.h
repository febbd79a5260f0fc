#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace service {

// The two body forms the service reads: a URL-encoded form (the API script) and a multipart form
// with one file part (the upload script). Both come from outside and are read with bounds only.
class FormData {
  public:
    // The value of the field `name` in URL-encoded text: "+" is a blank and %XX a byte (a "%" not
    // followed by two hexadecimal digits stays as it is). Nothing when the field is absent.
    static std::optional<std::string> Field(std::string_view form, std::string_view name);

    // The content of the part named `name` of a multipart/form-data `body` whose boundary
    // `contentType` gives. Nothing with `why` saying what is wrong when it is not there.
    static std::optional<std::string_view> Part(std::string_view contentType, std::string_view body,
                                                std::string_view name, std::string& why);
};

} // namespace service
