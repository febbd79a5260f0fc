#pragma once
// A gain that moves to a new value in a straight line over a fixed number of frames,
// so that a change of level never steps audibly (a click). Audio thread only.

namespace platform {

class GainRamp {
public:
    // 128 frames at 48 kHz: 2.7 ms, shorter than the smallest buffer we run with.
    static constexpr int Frames = 128;

    void Reset(float v) noexcept {
        value = target = v;
        step = 0;
        left = 0;
    }
    void SetTarget(float t, int frames = Frames) noexcept {
        target = t;
        if (frames <= 0 || t == value) {
            Reset(t);
            return;
        }
        left = frames;
        step = (t - value) / static_cast<float>(frames);
    }
    float Next() noexcept {
        if (left > 0) {
            value = --left == 0 ? target : value + step;
        }
        return value;
    }
    float Value() const noexcept { return value; }
    float Target() const noexcept { return target; }
    bool Moving() const noexcept { return left > 0; }

private:
    float value = 0, target = 0, step = 0;
    int left = 0;
};

}  // namespace platform
