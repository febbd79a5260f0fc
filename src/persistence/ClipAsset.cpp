/*
 * Decodes a record's clip on demand and keeps it; a failed decode is tried again on the next call.
 */
#include "persistence/ClipAsset.h"

#include "platform/audio/AudioClip.h"

namespace navaz {

bool ClipAsset::EnsureLoaded(const std::filesystem::path& assetsDir) {
    if (clip) return true;
    if (!Authored()) return false;
    platform::AudioClipResult r = platform::AudioClip::LoadOggFile(assetsDir / file);
    clip = r.clip;
    error = r.error;
    return clip != nullptr;
}

} // namespace navaz
