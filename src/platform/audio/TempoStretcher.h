#pragma once
// Changes the tempo of a stereo bus without touching its pitch (SoundTouch's time
// stretch). Built and warmed on the main thread; Process runs on the audio thread.
//
// Only the tempo is ever changed here: SoundTouch redesigns (allocates) its filters
// whenever rate or pitch change, which the audio thread must not do. The rate part of
// a mixer group's "Pitch"/"PitchShifter" is done by the group's voices resampling
// instead (see AudioRenderer).

#include <memory>

namespace soundtouch {
class SoundTouch;
}

namespace platform {

class TempoStretcher {
  public:
    static constexpr float MinTempo = 0.5f;
    static constexpr float MaxTempo = 2.0f;

    TempoStretcher(int sampleRate, int blockFrames);
    ~TempoStretcher();

    // Audio thread.
    void SetTempo(float tempo) noexcept;
    void Put(const float* interleaved, int frames) noexcept;
    int Available() const noexcept;
    int Take(float* interleaved, int frames) noexcept;
    void Clear() noexcept;

  private:
    std::unique_ptr<soundtouch::SoundTouch> touch;
    float tempo = 1;
};

} // namespace platform
