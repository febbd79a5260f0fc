/*
 * Stores answers as files and judges their age by the file's write time, with no index in memory.
 * PathOf maps a key to its file, and the other calls go through it. The caller asks IsExist first
 * and then Get, which can still fail if the file vanishes in between.
 */
#include "online/Cache.h"

#include <chrono>
#include <cmath>

#include "base/ServiceRegistry.h"
#include "persistence/GameManager.h"
#include "persistence/Util.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace navaz {
namespace {

platform::Files* Files() {
    return base::ServiceRegistry::FindCurrent<platform::Files>();
}

void Warn(const std::string& line) {
    if (auto* log = base::ServiceRegistry::FindCurrent<platform::Log>()) log->Warning(line);
}

} // namespace

std::filesystem::path Cache::PathOf(std::string_view key) {
    platform::Files* files = Files();
    if (!files) return {};
    return std::filesystem::path(files->CachePath().string() + "/cache_" + Util::CalculateMD5Hash(key));
}

// Despite the name, true means there is no usable entry and false means it is fresh. Each doubtful
// case returns true, so the cost of an error is one more request.
bool Cache::IsExist(std::string_view key, float time) {
    platform::Files* files = Files();
    if (!files) {
        Warn("cache: no cache folder");
        return true;
    }
    const std::filesystem::path path = PathOf(key);
    if (!files->Exists(path)) return true;
    const std::optional<platform::FileTime> written = files->LastWriteTime(path);
    if (!written) {
        Warn("cache: the age of " + path.filename().string() + " cannot be read");
        return true;
    }
    // The file system's own clock, the one that stamped the file.
    const auto age = std::chrono::duration<float>(std::chrono::system_clock::now() - *written).count();
    // With `time` 60, an age of 60 is still fresh, while 61 and -61 are both stale.
    return std::fabs(age) > time;
}

void Cache::Set(std::string_view key, std::string_view value) {
    platform::Files* files = Files();
    // The test for `files` comes first because PathOf would return an empty path without it.
    if (!files || !files->WriteDisposable(PathOf(key), value)) Warn("cache: an answer could not be kept");
}

std::optional<std::string> Cache::Get(std::string_view key) {
    platform::Files* files = Files();
    if (!files) return std::nullopt;
    std::optional<std::string> text = files->ReadAll(PathOf(key));
    if (!text) Warn("cache: " + PathOf(key).filename().string() + " cannot be read");
    return text;
}

std::optional<float> Cache::ToFloat(std::string_view str) {
    std::string text(str);
    for (char& c : text)
        if (c == '/') c = '.';
    return GameManager::formatCultureInfo.ParseFloat(text);
}

} // namespace navaz
