/*
 * Builds the text form of a request from an ordered list of name and value pairs. Add appends
 * without looking for duplicates, and Find returns the first match, so a repeated name is still
 * written twice by ToString. FromJson feeds a general JSON object through the same Add.
 */
#include "online/ApiRequest.h"

namespace navaz {

ApiRequest& ApiRequest::Add(std::string name, std::string value) {
    members.emplace_back(std::move(name), std::move(value));
    return *this;
}

const std::string* ApiRequest::Find(std::string_view name) const {
    for (const Member& m : members)
        if (m.first == name) return &m.second;
    return nullptr;
}

std::string ApiRequest::Type() const {
    const std::string* type = Find("type");
    return type ? *type : std::string();
}

std::string ApiRequest::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Works byte by byte, which is fine for UTF-8: the bytes of a multibyte character are all 0x80
    // or above and match none of the cases.
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string ApiRequest::ToString() const {
    std::string text = "{";
    for (size_t i = 0; i < members.size(); ++i) {
        if (i > 0) text += ", ";
        text += '"';
        text += Escape(members[i].first);
        text += "\":\"";
        text += Escape(members[i].second);
        text += '"';
    }
    text += '}';
    return text;
}

base::Result<ApiRequest> ApiRequest::FromJson(const nlohmann::ordered_json& object) {
    if (!object.is_object())
        return base::Error{base::ErrorKind::Invalid,
                           "a request must be a JSON object, not " + std::string(object.type_name())};
    ApiRequest request;
    // ordered_json keeps the order of insertion; a sorted object would change the text and with it
    // the cache key.
    for (const auto& [name, value] : object.items()) {
        if (value.is_string())
            request.Add(name, value.get<std::string>());
        else
            request.Add(name, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    return request;
}

} // namespace navaz
