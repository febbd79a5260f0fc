#pragma once
// What IFileDownloader leaves for its caller: the downloaded bytes, or nothing when it failed.
#include <cstdint>
#include <optional>
#include <vector>

namespace navaz {

struct DownloadFile {
    std::optional<std::vector<uint8_t>> bytes;
};

} // namespace navaz
