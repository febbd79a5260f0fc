/*
 * Writes a file through a temporary in the same folder and reads one back whole under a size
 * limit, on plain POSIX calls. Write goes through a fixed order: create, fill, sync, close,
 * rename, sync the folder. Once the temporary exists, a failure at any step up to the rename
 * removes it and leaves the target as it was. The helpers pass errno on as a std::error_code, and
 * Failure turns that into the Error the caller gets.
 */
#include "base/AtomicFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace base {

namespace {

// Call it right after the failed call: a close or unlink in between may overwrite errno.
std::error_code LastError() {
    return std::error_code(errno, std::generic_category());
}

// One write may take fewer bytes than asked, so the loop goes on from what was accepted: if 4096
// of 10000 bytes went out, the next call offers the remaining 5904. An empty span writes nothing
// and succeeds, which gives an empty file.
std::error_code WriteAllTo(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        done += size_t(n);
    }
    return {};
}

Error Failure(std::error_code error) {
    // The comparison is with portable conditions, so EEXIST from either the rename or the link
    // becomes Exists.
    const ErrorKind kind = error == std::errc::file_exists      ? ErrorKind::Exists
                           : error == std::errc::file_too_large ? ErrorKind::TooLarge
                                                                : ErrorKind::Io;
    return {kind, error.message()};
}

// A rename is an entry in the folder, so it survives a crash for certain only once the folder is
// synced too. Errors are ignored because the new file is already in place by then.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

Result<void> AtomicFile::Write(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                               AtomicReplace replace, unsigned permissions, AtomicFlush flush) {
    std::filesystem::path temp = path;
    temp += ".tmp";
    // A temporary file left by a crash is stale; anything else in its place (a folder) is not ours.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, permissions);
    if (fd < 0 && errno == EEXIST) {
        // O_EXCL refused the name, so the old entry is removed and the open tried once more.
        // Unlink fails on a folder, and that ends the write.
        if (::unlink(temp.c_str()) != 0) return Failure(LastError());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, permissions);
    }
    if (fd < 0) return Failure(LastError());
    std::error_code error = WriteAllTo(fd, bytes);
    // Must come before the rename, or after a crash the name could point at data that never
    // reached the disk.
    if (!error && flush == AtomicFlush::ToDisk && ::fsync(fd) != 0) error = LastError();
    // Close can report a delayed write error, so it counts as a failure, but an earlier error is
    // kept as the cause.
    if (::close(fd) != 0 && !error) error = LastError();
    if (error) {
        ::unlink(temp.c_str());
        return Failure(error);
    }
    int renamed;
    if (replace == AtomicReplace::KeepExisting) {
        // The kernel checks and renames in one step, so a file made by another process in the
        // meantime is not overwritten.
        renamed = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
        if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace rename: a hard link refuses an existing name too.
            renamed = ::link(temp.c_str(), path.c_str());
            // Both names now lead to the same file; dropping the temporary one completes the move.
            if (renamed == 0) ::unlink(temp.c_str());
        }
    } else {
        renamed = ::rename(temp.c_str(), path.c_str());
    }
    if (renamed != 0) {
        error = LastError();
        ::unlink(temp.c_str());
        return Failure(error);
    }
    if (flush == AtomicFlush::ToDisk) SyncFolder(path.parent_path());
    return {};
}

// The size from fstat is only a first guess; the end is where read returns 0. With a 100-byte file
// and a limit of 1000, the buffer fills at 100, grows to 1000, the next read gives 0, and the
// result is cut back to 100. With a limit of 100, one probe byte tells a file that just fits from
// one that is too large.
Result<std::vector<uint8_t>> AtomicFile::ReadAll(const std::filesystem::path& path, size_t maxBytes) {
    std::vector<uint8_t> out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Failure(LastError());
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const auto error = LastError();
        ::close(fd);
        return Failure(error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Error{ErrorKind::Invalid, "not a regular file"};
    }
    // Checked before the resize, so a huge file costs no memory.
    if (uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        return Failure(std::make_error_code(std::errc::file_too_large));
    }
    out.resize(size_t(st.st_size));
    size_t done = 0;
    for (;;) {
        if (done == out.size()) {
            // The file may have grown since fstat; read on up to the limit.
            if (out.size() >= maxBytes) {
                uint8_t probe;
                const ssize_t n = ::read(fd, &probe, 1);
                ::close(fd);
                if (n > 0) return Failure(std::make_error_code(std::errc::file_too_large));
                return out;
            }
            out.resize(std::min(maxBytes, out.size() + 4096));
        }
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const auto error = LastError();
            ::close(fd);
            return Failure(error);
        }
        if (n == 0) break;
        done += size_t(n);
    }
    ::close(fd);
    out.resize(done);
    return out;
}

Result<void> AtomicFile::MakePrivateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error) return Failure(error);
    }
    // Replace sets the mode to exactly 0700, whatever the umask or an earlier owner setting left.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    if (error) return Failure(error);
    return {};
}

} // namespace base
