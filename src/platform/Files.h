#pragma once
// Files service: the persistent data folder, the temporary cache folder, the packaged
// assets, and whole-file operations. Main thread and loader workers may call it.
// Failures are return values (false / nullopt) and a warning in the log.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Log;

using FileTime = std::chrono::system_clock::time_point;

class Files {
  public:
    virtual ~Files() = default;

    virtual const std::filesystem::path& DataPath() const = 0;
    virtual const std::filesystem::path& CachePath() const = 0;
    virtual const std::filesystem::path& AssetsPath() const = 0;

    virtual bool Exists(const std::filesystem::path& path) const = 0;
    virtual std::optional<std::string> ReadAll(const std::filesystem::path& path) const = 0;
    // Replaces the file atomically (temporary file, then rename), creating folders on the way;
    // a failure part-way leaves the previous file as it was.
    virtual bool WriteAll(const std::filesystem::path& path, std::string_view bytes) = 0;
    // As WriteAll, never half-written either, but not flushed to the disk first, so a crash may
    // lose it: for caches, which a crash may lose at no cost but a download.
    virtual bool WriteDisposable(const std::filesystem::path& path, std::string_view bytes) {
        return WriteAll(path, bytes);
    }
    // Deleting a file that is not there is a success.
    virtual bool Delete(const std::filesystem::path& path) = 0;
    // Names (not paths) of the entries of a folder, sorted; empty when it does not exist.
    virtual std::vector<std::string> List(const std::filesystem::path& folder) const = 0;
    virtual std::optional<FileTime> CreationTime(const std::filesystem::path& path) const = 0;
    virtual std::optional<FileTime> LastWriteTime(const std::filesystem::path& path) const = 0;
};

// `folder / name` for a file name that came from outside (the service, a song list, a
// request); nullopt when the name could leave the folder or is no plain file name: empty,
// ".", "..", a separator or NUL inside, longer than 255 bytes. Check every such name.
std::optional<std::filesystem::path> SafeChild(const std::filesystem::path& folder, std::string_view name);

// Where the folders are. Empty fields take the defaults: $XDG_DATA_HOME/navaz and
// $XDG_CACHE_HOME/navaz, or ~/.local/share/navaz and ~/.cache/navaz when unset.
struct FolderSettings {
    std::filesystem::path dataDir;
    std::filesystem::path cacheDir;
    std::filesystem::path assetsDir;
};

// Resolves the folders from the settings and the environment (no side effects).
FolderSettings ResolveFolders(const FolderSettings& overrides);

// The assets of the running program: <prefix>/share/navaz beside an installed <prefix>/bin, else
// the source tree's (a program run from the build tree). Any thread.
const std::filesystem::path& DefaultAssetsDir();
// The installed assets folder for a program at `executable`, when it holds the catalogue.
std::optional<std::filesystem::path> InstalledAssetsDir(const std::filesystem::path& executable);

// The real files service on std::filesystem. Creates the data and cache folders.
class DesktopFiles final : public Files {
  public:
    DesktopFiles(const FolderSettings& overrides, Log& log);

    const std::filesystem::path& DataPath() const override { return dataPath; }
    const std::filesystem::path& CachePath() const override { return cachePath; }
    const std::filesystem::path& AssetsPath() const override { return assetsPath; }

    bool Exists(const std::filesystem::path& path) const override;
    std::optional<std::string> ReadAll(const std::filesystem::path& path) const override;
    bool WriteAll(const std::filesystem::path& path, std::string_view bytes) override;
    bool WriteDisposable(const std::filesystem::path& path, std::string_view bytes) override;
    bool Delete(const std::filesystem::path& path) override;
    std::vector<std::string> List(const std::filesystem::path& folder) const override;
    std::optional<FileTime> CreationTime(const std::filesystem::path& path) const override;
    std::optional<FileTime> LastWriteTime(const std::filesystem::path& path) const override;

    // False when the data or cache folder could not be created.
    bool Ready() const { return ready; }

  private:
    std::filesystem::path dataPath;
    std::filesystem::path cachePath;
    std::filesystem::path assetsPath;
    Log& log;
    bool ready = false;
    std::mutex writeLock;
};

} // namespace platform
