/*
 * Writes an avatar as JSON text and reads it back; unreadable text gives an empty Inner avatar and
 * an optional log entry, not an exception.
 */
#include "persistence/Avatar.h"

#include <nlohmann/json.hpp>

#include "platform/Log.h"

namespace navaz {

std::string Avatar::ToJson() const {
    nlohmann::ordered_json j;
    j["type"] = int(type);
    j["data"] = data;
    // With the replace handler, invalid UTF-8 in data becomes U+FFFD; the default handler would
    // throw here.
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

Avatar Avatar::Pars(const std::string& json, platform::Log* log) {
    Avatar a;
    std::string error;
    try {
        const auto j = nlohmann::json::parse(json);
        if (!j.is_object()) throw std::runtime_error("not an object");
        const auto& type = j.at("type");
        if (!type.is_number_integer()) throw std::runtime_error("\"type\" is not an integer");
        // Any integer other than 0 becomes Link, so 7 reads as Link.
        a.type = type.get<int>() == 0 ? Type::Inner : Type::Link;
        if (j.contains("data") && !j["data"].is_null()) a.data = j.at("data").get<std::string>();
        return a;
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (log) log->Error("avatar JSON unreadable: " + error);
    return Avatar{};
}

} // namespace navaz
