#pragma once
// A gain that moves to a new value in a straight line over a number of frames, so that a
// change of level never steps audibly (a click). Audio thread only.

namespace platform {

class GainRamp {
  public:
    // 128 frames at 48 kHz: 2.7 ms, shorter than the smallest buffer we run with.
    static constexpr int Frames = 128;

    void Reset(float v) noexcept {
        value = target = start = v;
        step = 0;
        left = total = 0;
    }
    void SetTarget(float t, int frames = Frames) noexcept {
        target = t;
        if (frames <= 0 || t == value) {
            Reset(t);
            return;
        }
        start = value;
        left = total = frames;
        step = (t - value) / static_cast<float>(frames);
    }
    // Each value is taken from the start, not summed step by step: over a ramp of
    // thousands of frames the rounding of a running sum would end in a step.
    float Next() noexcept {
        if (left > 0) Advance(1);
        return value;
    }
    // Moves n frames on at once (n ≤ FramesLeft()), for a mix loop that runs the ramp itself
    // as Value() + Step() × k for its k-th frame.
    void Advance(int n) noexcept {
        left -= n;
        value = left <= 0 ? target : start + step * static_cast<float>(total - left);
        if (left < 0) left = 0;
    }
    float Value() const noexcept { return value; }
    float Target() const noexcept { return target; }
    float Step() const noexcept { return step; }
    bool Moving() const noexcept { return left > 0; }
    int FramesLeft() const noexcept { return left; }

  private:
    float value = 0, target = 0, start = 0, step = 0;
    int left = 0, total = 0;
};

} // namespace platform
