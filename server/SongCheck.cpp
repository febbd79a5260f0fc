#include "SongCheck.h"

#include <cmath>
#include <mutex>

#include "recording/RecordClip.h"

namespace service {

std::optional<UploadFacts> SongCheck::Inspect(std::string_view bytes, std::string& why) {
    // The codec is written for the app's main thread; uploads arrive on many threads.
    static std::mutex codecLock;
    std::lock_guard lock(codecLock);
    try {
        auto clip = navaz::RecordClip::Parse(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        if (!std::isfinite(clip.clipLength) || clip.clipLength < 0) {
            why = "its length is not a number of seconds";
            return std::nullopt;
        }
        return UploadFacts{int64_t(clip.notes.size()), double(clip.clipLength)};
    } catch (const std::exception& error) {
        why = error.what();
    } catch (...) {
        why = "it does not decode";
    }
    return std::nullopt;
}

} // namespace service
