#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Storage.h"

namespace service {

// Whether uploaded bytes are a song the app can play, read with the app's own song codec.
class SongCheck {
  public:
    // The song's facts, or nothing with `why` saying what is wrong.
    static std::optional<UploadFacts> Inspect(std::string_view bytes, std::string& why);
};

} // namespace service
