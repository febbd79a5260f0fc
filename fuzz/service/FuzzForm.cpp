// Request bodies from anywhere: the first line is taken as the Content-Type, the rest as the body.
// The readers must refuse or find what they find inside the body, never past it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "FormData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t lineEnd = input.find('\n');
    std::string_view type = input.substr(0, lineEnd);
    std::string_view body =
        lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);
    std::string why;
    if (auto part = service::FormData::Part(type, body, "file", why)) {
        if (part->data() < body.data() || part->data() + part->size() > body.data() + body.size())
            std::abort();
    } else if (why.empty()) {
        std::abort();
    }
    if (auto field = service::FormData::Field(body, "inputParams")) {
        if (field->size() > body.size()) std::abort();
    }
    return 0;
}
