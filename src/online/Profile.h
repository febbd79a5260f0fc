#pragma once
// One player as the service describes them (the "profile" of a "GetProfile" answer).
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "persistence/Avatar.h"

namespace platform {
class Log;
}

namespace navaz {

class Profile {
  public:
    int64_t id = 0;
    std::string nickname;
    Avatar avatar;
    int32_t level = 0;
    int32_t followers = 0;
    int32_t following = 0;

    // Throws ApiAnswer::MemberError when "id" (decimal text) is missing or malformed, or when
    // "nickname", "level", "followers" or "following" is there but malformed (absent, they read
    // as empty and 0). An unreadable "avatar" gives the empty avatar and is logged. Other
    // members are ignored.
    static Profile Pars(const nlohmann::json& jsonObject, platform::Log* log = nullptr);
};

} // namespace navaz
