#pragma once
// What an output device drives: the mix, pulled one buffer at a time.

namespace platform {

// Prepare and Release run on the thread that starts and stops
// the device, never during Process. Process runs on the audio thread: it must not lock,
// allocate, do I/O or log.
class AudioRenderCallback {
  public:
    virtual ~AudioRenderCallback() = default;
    virtual void Prepare(int sampleRate, int maxFramesPerCall) = 0;
    virtual void Process(float* interleavedStereo, int frames) noexcept = 0;
    virtual void Release() = 0;
};

} // namespace platform
