#include "online/Profile.h"

#include "online/ApiAnswer.h"

namespace navaz {

Profile Profile::Pars(const nlohmann::json& jsonObject, platform::Log* log) {
    Profile p;
    p.id = ApiAnswer::Int64(jsonObject, "id");
    // Only the id is required; the rest of an older or smaller service's profile reads as empty.
    const auto has = [&](const char* name) { return ApiAnswer::Has(jsonObject, name); };
    if (has("nickname")) p.nickname = ApiAnswer::Text(jsonObject, "nickname");
    p.avatar = Avatar::Pars(has("avatar") ? ApiAnswer::Text(jsonObject, "avatar") : "", log);
    if (has("level")) p.level = ApiAnswer::Int(jsonObject, "level");
    if (has("followers")) p.followers = ApiAnswer::Int(jsonObject, "followers");
    if (has("following")) p.following = ApiAnswer::Int(jsonObject, "following");
    return p;
}

} // namespace navaz
