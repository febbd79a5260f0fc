#pragma once
// The player's timing calibration: how many milliseconds late their presses reach the app
// compared with what they see and hear (a slow display, a wireless speaker, a long sound
// buffer). The challenge takes it off every press before scoring it, so such a player is
// scored as one whose presses land on time; 0 until the player measures it. Main thread only.
#include <optional>
#include <vector>

namespace navaz {

class TimingCalibration {
  public:
    // A measured or stored value is held within this many milliseconds either way: more than
    // that is a missed click, not a slow path, and the near set could not match it anyway.
    static constexpr int LimitMs = 300;
    // Of the clicks of one measurement, at least this many must have a tap near them.
    static constexpr int MinTaps = 5;

    static int Milliseconds();
    static void SetMilliseconds(int ms);
    static float Seconds() { return static_cast<float>(Milliseconds()) / 1000.f; }

    // The middle value; the mean of the two middle ones (rounded to the nearer whole number)
    // for an even count. 0 for none.
    static int Median(std::vector<int> values);

    // The calibration that `taps` (seconds, in order) give against the `clicks` they answered:
    // each click takes its nearest tap within `window` seconds, a tap answers one click at most,
    // and the median of their offsets (late positive) counts. Nothing when fewer than MinTaps
    // clicks were answered.
    static std::optional<int> FromTaps(const std::vector<double>& clicks, const std::vector<double>& taps,
                                       double window);
};

} // namespace navaz
