/*
 * Passes Render requests to the callback on the calling thread, in blocks no longer than
 * bufferFrames. Start and Stop bracket the callback's use with Prepare and Release, and repeated
 * calls do nothing.
 */
#include "platform/audio/OfflineAudioDevice.h"

#include "platform/audio/WavWriter.h"

#include <algorithm>

namespace platform {

OfflineAudioDevice::OfflineAudioDevice(int frames) : bufferFrames(frames) {}

OfflineAudioDevice::~OfflineAudioDevice() {
    Stop();
}

bool OfflineAudioDevice::Start(AudioRenderCallback& cb) {
    if (callback) return true;
    callback = &cb;
    callback->Prepare(SampleRate, bufferFrames);
    return true;
}

void OfflineAudioDevice::Stop() {
    if (!callback) return;
    callback->Release();
    callback = nullptr;
}

void OfflineAudioDevice::Render(float* out, int frames) {
    for (int done = 0; done < frames;) {
        // With 256-frame blocks, a request for 1000 frames runs as 256, 256, 256 and 232. Offsets
        // are doubled because each frame holds two floats.
        const int n = std::min(bufferFrames, frames - done);
        if (callback)
            callback->Process(out + 2 * done, n);
        else
            std::fill(out + 2 * done, out + 2 * (done + n), 0.0f);
        done += n;
    }
}

std::vector<float> OfflineAudioDevice::Render(int frames) {
    // A negative count gives an empty vector, and the loop in Render then does not run.
    std::vector<float> out(static_cast<std::size_t>(std::max(frames, 0)) * 2);
    Render(out.data(), frames);
    return out;
}

bool OfflineAudioDevice::RenderToWav(const std::filesystem::path& path, int frames, std::string* error) {
    const auto samples = Render(frames);
    return WavWriter::WriteStereo16(path, samples, SampleRate, error);
}

} // namespace platform
