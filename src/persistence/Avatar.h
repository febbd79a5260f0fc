#pragma once
// A player's avatar as the save store and the online service carry it: a catalogue picture
// (Inner, data = the catalogue key) or any other kind (Link), which views leave unchanged.
// Lives here, below the online client, because the progression keeps the player's own avatar.
#include <string>

namespace platform {
class Log;
}

namespace navaz {

class Avatar {
  public:
    enum class Type : int { Inner = 0, Link = 1 };

    Type type = Type::Inner;
    std::string data;

    // {"type": n, "data": "..."} in the indented form.
    std::string ToJson() const;
    // Text that is absent or does not parse gives an Inner avatar without data; the error is
    // logged when a log is given.
    static Avatar Pars(const std::string& json, platform::Log* log = nullptr);

    bool operator==(const Avatar&) const = default;
};

} // namespace navaz
