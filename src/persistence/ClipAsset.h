#pragma once

#include <memory>
#include <string>

namespace platform {
class AudioClip;
}

namespace navaz {

// An authored audio clip of a catalogue record: the file under assets/ as written in the
// catalogue, and the decoded clip once the catalogue loader has loaded it. An empty file
// means the record has no such clip.
struct ClipAsset {
    std::string file;
    std::shared_ptr<const platform::AudioClip> clip;

    bool Authored() const { return !file.empty(); }
};

} // namespace navaz
