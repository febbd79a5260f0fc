#pragma once
// The answer cache: one text file per request in the app's cache folder, named "cache_" and the
// MD5 of the request's text form (non-ASCII characters hashed as '?', so keys that differ only
// there share a file). The key leaves out the API key and the login token, so two accounts on
// one device share entries; only lists and other players' profiles are ever read back, and
// those read the same for everyone. An entry's age is the time since its file was last
// written. Static; the folder and the log are the current scene's. Main thread only.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace navaz {

class Cache {
  public:
    // True when the entry must be fetched again: no file, older than `time` seconds (either
    // way: a clock set back counts as well), or its age could not be read (logged).
    static bool IsExist(std::string_view key, float time);
    // Replaces the entry; a failure is logged and otherwise ignored.
    static void Set(std::string_view key, std::string_view value);
    // The entry's text; nullopt, logged, when it cannot be read.
    static std::optional<std::string> Get(std::string_view key);
    // Decimal text whose separator may be a slash: "1/25" reads as 1.25. Nullopt when it is
    // not a number.
    static std::optional<float> ToFloat(std::string_view str);

    // Empty when there is no cache folder.
    static std::filesystem::path PathOf(std::string_view key);
};

} // namespace navaz
