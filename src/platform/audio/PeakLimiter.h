#pragma once
// The output stage's look-ahead peak limiter: nothing the mix sends out reaches Ceiling.
//
// A clamp, or a gain that drops at the sample that would pass the ceiling, puts that sample
// on the ceiling and steps the gain inside one sample: a click, and a hard edge at every
// loud peak. Looking 1 ms ahead, the gain instead glides down over the millisecond before a
// peak, so the peak itself lands just under the ceiling and the wave keeps its shape; it
// comes back up over about 0.12 s, slowly enough that a held chord is turned down evenly
// rather than pumping with every cycle of its lowest note. A soft-knee compressor would
// need no look-ahead but could not promise the ceiling; at a 128-frame buffer the 1 ms of
// delay is a fair price for that promise. Material below the ceiling passes unchanged,
// only delayed.
//
// How: the gain each frame needs (Threshold / its peak, or 1) is held at its minimum over the
// last HoldFrames (at least the look-ahead window), recovers from there at the release rate,
// and is averaged over the look-ahead window; the sound is delayed by the window less one
// frame. Every frame's gain is then an average of values none above what the frame being sent
// out needs.
//
// Audio thread only; no allocation, a fixed cost per frame.

#include <array>
#include <cstdint>

namespace platform {

class PeakLimiter {
  public:
    static constexpr int WindowFrames = 48; // 1 ms at 48 kHz
    // What the limiter adds to every sound's way out.
    static constexpr int DelayFrames = WindowFrames - 1;
    // Loud peaks are brought to Threshold; nothing reaches Ceiling, which only rounding could
    // come near.
    static constexpr float Threshold = 0.871f; // −1.2 dBFS
    static constexpr float Ceiling = 0.891f;   // −1 dBFS
    static constexpr float ReleaseSeconds = 0.12f;
    // The gain waits this long after the last peak that needed it before coming back: longer
    // than half a cycle of the lowest key (C2, 7.6 ms), so a held note's gain stays put.
    static constexpr int HoldFrames = 960; // 20 ms

    explicit PeakLimiter(int sampleRate = 48000) noexcept;
    void Reset() noexcept;
    // One stereo frame in; out comes the frame DelayFrames earlier, turned down as needed.
    void Process(float& left, float& right) noexcept;
    // The gain applied to the frame that just went out (1: untouched).
    float Gain() const noexcept { return gain; }

  private:
    float releaseCoefficient;
    // The sound, DelayFrames frames of it.
    std::array<float, 2 * DelayFrames> delay{};
    int delayPos = 0;
    // Smallest needed gain of the last HoldFrames frames: a queue of candidates, rising.
    std::array<float, HoldFrames> minValue{};
    std::array<std::int64_t, HoldFrames> minFrame{};
    int minHead = 0, minCount = 0;
    std::int64_t frame = 0;
    float held = 1;
    // The last WindowFrames held values and their sum, summed afresh every window.
    std::array<float, WindowFrames> box{};
    int boxPos = 0;
    double boxSum = WindowFrames;
    float gain = 1;
};

} // namespace platform
