#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace platform {
class AudioClip;
}

namespace navaz {

// An authored audio clip of a catalogue record: the file under assets/ as written in the
// catalogue, and the decoded clip once loaded. An empty file means the record has no such
// clip. Main thread only.
struct ClipAsset {
    std::string file;
    std::shared_ptr<const platform::AudioClip> clip;
    std::string error; // why the last decode failed

    bool Authored() const { return !file.empty(); }
    // Decodes the file now unless it is decoded already (the start-up preload normally got
    // there first). False, with `error` set, when it cannot be decoded.
    bool EnsureLoaded(const std::filesystem::path& assetsDir);
};

} // namespace navaz
