/*
 * Picks the output device: the SDL card if it opens, otherwise the null device with the same
 * requested buffer size.
 */
#include "platform/audio/AudioDevice.h"

#include "platform/Log.h"
#include "platform/audio/NullAudioDevice.h"
#include "platform/audio/SdlAudioDevice.h"

namespace platform {

std::unique_ptr<AudioDevice> OpenAudioOutput(const AudioOutputOptions& options, Log* log) {
    // A size out of range becomes the default instead of an error: 16 turns into 128, while 64 is
    // kept.
    const int frames =
        IsValidBufferFrames(options.bufferFrames) ? options.bufferFrames : AudioDevice::DefaultBufferFrames;
    if (options.useSoundCard) {
        auto sdl = std::make_unique<SdlAudioDevice>(frames);
        if (sdl->Open()) {
            if (log && !sdl->BufferNote().empty()) log->Warning("audio: " + sdl->BufferNote());
            return sdl;
        }
        if (log)
            log->Warning("audio: no sound device could be opened (" + sdl->LastError() +
                         "); continuing without sound on the null device");
    }
    return std::make_unique<NullAudioDevice>(frames);
}

} // namespace platform
