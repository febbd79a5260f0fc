/*
 * Chooses the data, cache and assets folders and does the app's file work. An explicit folder
 * wins, then the XDG variables or an installed assets folder, then a fallback; DesktopFiles makes
 * the results absolute and creates the data and cache folders. Both write methods share one helper
 * that replaces the target atomically under a lock and differ only in the flush they ask for.
 * Failed reads, writes and deletes are logged and come back as an empty or false result.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>

#include "base/AtomicFile.h"
#include "platform/Log.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

fs::path EnvPath(const char* name) {
    const char* value = std::getenv(name);
    // XDG says relative values are invalid and must be ignored.
    if (value && *value && fs::path(value).is_absolute()) return value;
    return {};
}

// HOME must be absolute too; without it the temporary folder stands in.
fs::path HomeFallback(const char* relative) {
    fs::path home = EnvPath("HOME");
    if (home.empty()) home = fs::temp_directory_path();
    return home / relative;
}

std::string Describe(const std::error_code& ec) {
    return ec.message();
}

// Seconds and nanoseconds are added before the cast, so the fraction survives as far as FileTime
// can hold it.
FileTime ToSystem(const struct statx_timestamp& t) {
    return FileTime(std::chrono::duration_cast<FileTime::duration>(std::chrono::seconds(t.tv_sec) +
                                                                   std::chrono::nanoseconds(t.tv_nsec)));
}

} // namespace

// Accepts a single path component only, so "a/b" and ".." cannot lead out of the folder.
std::optional<fs::path> SafeChild(const fs::path& folder, std::string_view name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..") return std::nullopt;
    // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return std::nullopt;
    return folder / fs::path(std::string(name));
}

// With XDG_DATA_HOME unset and HOME=/home/u, an empty dataDir becomes /home/u/.local/share/navaz.
FolderSettings ResolveFolders(const FolderSettings& overrides) {
    FolderSettings r = overrides;
    if (r.dataDir.empty()) {
        fs::path base = EnvPath("XDG_DATA_HOME");
        r.dataDir = (base.empty() ? HomeFallback(".local/share") : base) / "navaz";
    }
    if (r.cacheDir.empty()) {
        fs::path base = EnvPath("XDG_CACHE_HOME");
        r.cacheDir = (base.empty() ? HomeFallback(".cache") : base) / "navaz";
    }
    if (r.assetsDir.empty()) r.assetsDir = DefaultAssetsDir();
    return r;
}

// /usr/bin/navaz leads to /usr/share/navaz, which counts as installed only if the catalogue is
// there.
std::optional<fs::path> InstalledAssetsDir(const fs::path& executable) {
    const fs::path folder = executable.parent_path().parent_path() / "share" / "navaz";
    std::error_code ec;
    if (!fs::is_regular_file(folder / "catalogue.json", ec)) return std::nullopt;
    return folder;
}

const fs::path& DefaultAssetsDir() {
    // Worked out on the first call and kept for the life of the process.
    static const fs::path folder = [] {
        std::error_code ec;
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        if (!ec)
            if (auto installed = InstalledAssetsDir(self)) return *installed;
        return fs::path(NAVAZ_ASSETS_DIR);
    }();
    return folder;
}

DesktopFiles::DesktopFiles(const FolderSettings& overrides, Log& log) : log(log) {
    FolderSettings r = ResolveFolders(overrides);
    std::error_code ec;
    // Absolute paths keep their meaning if the working directory changes later.
    dataPath = fs::absolute(r.dataDir, ec);
    cachePath = fs::absolute(r.cacheDir, ec);
    assetsPath = fs::absolute(r.assetsDir, ec);
    ready = true;
    // The assets folder is neither created nor checked here.
    for (const fs::path& folder : {dataPath, cachePath}) {
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder)) {
            log.Error("cannot create folder " + folder.string() + ": " + Describe(ec));
            ready = false;
        }
    }
}

bool DesktopFiles::Exists(const fs::path& path) const {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::optional<std::string> DesktopFiles::ReadAll(const fs::path& path) const {
    std::error_code ec;
    // Linux lets a folder be opened for reading, so it is caught before the stream is made.
    if (fs::is_directory(path, ec)) {
        log.Warning("read " + path.string() + ": is a folder");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log.Warning("read " + path.string() + ": " + std::strerror(errno));
        return std::nullopt;
    }
    std::ostringstream out;
    // An empty file sets the fail bit on `out`, not on `in`, and so returns an empty string, not
    // nullopt.
    out << in.rdbuf();
    if (in.bad()) {
        log.Warning("read " + path.string() + ": read error");
        return std::nullopt;
    }
    return std::move(out).str();
}

namespace {

bool Write(const fs::path& path, std::string_view bytes, base::AtomicFlush flush, std::mutex& writeLock,
           Log& log) {
    std::error_code ec;
    // The error is not looked at here; the result of the write below decides.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // The temporary file's name is fixed per target, so two workers writing one file take turns.
    std::lock_guard<std::mutex> lock(writeLock);
    // Mode 0600 lets only the owner read and write the file.
    if (auto written = base::AtomicFile::Write(path, data, base::AtomicReplace::Overwrite, 0600, flush);
        !written) {
        log.Warning("write " + path.string() + ": " + written.Error().message);
        return false;
    }
    return true;
}

} // namespace

bool DesktopFiles::WriteAll(const fs::path& path, std::string_view bytes) {
    return Write(path, bytes, base::AtomicFlush::ToDisk, writeLock, log);
}

bool DesktopFiles::WriteDisposable(const fs::path& path, std::string_view bytes) {
    return Write(path, bytes, base::AtomicFlush::None, writeLock, log);
}

// A folder goes with all its contents, a link to a folder loses just the link, and a path that
// does not exist counts as deleted.
bool DesktopFiles::Delete(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        fs::remove_all(path, ec);
    } else {
        fs::remove(path, ec);
    }
    if (ec) {
        log.Warning("delete " + path.string() + ": " + Describe(ec));
        return false;
    }
    return true;
}

std::vector<std::string> DesktopFiles::List(const fs::path& folder) const {
    std::vector<std::string> names;
    std::error_code ec;
    // An error ends the loop, so a missing folder gives an empty list.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<FileTime> DesktopFiles::CreationTime(const fs::path& path) const {
    struct statx sx {};
    // Both times are asked for at once, so the fallback needs no second call.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0) return std::nullopt;
    // Some file systems keep no birth time; the last change is the closest fact left.
    if (sx.stx_mask & STATX_BTIME) return ToSystem(sx.stx_btime);
    return ToSystem(sx.stx_mtime);
}

std::optional<FileTime> DesktopFiles::LastWriteTime(const fs::path& path) const {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME, &sx) != 0) return std::nullopt;
    return ToSystem(sx.stx_mtime);
}

} // namespace platform
