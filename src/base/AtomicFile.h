#pragma once
// Whole-file writes that never leave a half-written file: the bytes go to "<name>.tmp" in the
// same folder, are flushed to the disk, and only then take the file's name by a rename, so a
// crash or a full disk mid-write leaves the previous file as it was. Files are created readable
// by their owner only unless told otherwise. Failures carry the system's reason as their message.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/Result.h"

namespace base {

enum class AtomicReplace : uint8_t {
    Overwrite,
    // Fails with ErrorKind::Exists when the file exists; the existing file is not touched.
    KeepExisting,
};

enum class AtomicFlush : uint8_t {
    ToDisk, // the file and its folder are synced before the write counts as done
    // Still never half-written, but a crash may lose it: for caches, whose loss costs a download
    // and whose sync would cost every answer a disk flush.
    None,
};

class AtomicFile {
  public:
    static Result<void> Write(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                              AtomicReplace replace, unsigned permissions = 0600,
                              AtomicFlush flush = AtomicFlush::ToDisk);

    // Reads a whole regular file; refuses files larger than maxBytes (ErrorKind::TooLarge).
    static Result<std::vector<uint8_t>> ReadAll(const std::filesystem::path& path, size_t maxBytes);

    // Creates the folder and its parents if missing, owner-only, and makes an existing one owner-only.
    static Result<void> MakePrivateFolder(const std::filesystem::path& folder);
};

} // namespace base
