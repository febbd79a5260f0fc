#pragma once

#include "base/Result.h"
#include "persistence/ValueResources.h"

#include <filesystem>
#include <memory>
#include <string>

namespace navaz {

// Reads assets/catalogue.json into a ValueResources. A catalogue with a missing sample or
// clip file, a duplicate key within a class (challenge levels: across chapters), a key table
// that does not cover the keyboard, a bad curve or a malformed field is refused as
// a whole, with a message that names the entry, so a broken build of the content never
// starts half-working. Clip files are only checked for existence here; decoding them is the
// audio layer's job.
class CatalogueLoader {
  public:
    // The catalogue, or why it was refused.
    using Result = base::Result<std::unique_ptr<ValueResources>>;

    // `assetsDir` is where sample and clip paths are looked up; every profile's key table has
    // one entry per key of the keyboard, `keyCount` of them.
    static Result LoadFile(const std::filesystem::path& file, const std::filesystem::path& assetsDir,
                           int keyCount);
    static Result LoadText(const std::string& text, const std::filesystem::path& assetsDir, int keyCount);
};

} // namespace navaz
