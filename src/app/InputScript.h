#pragma once
// The headless runner's input script: timed touches, keys and typed text, one per line.
// The format is described in docs/headless.md. Positions are pixels of the 1280x720
// canvas with the origin at the TOP-left, as in the screenshots; they are flipped to the
// engine's bottom-left origin when the script is read.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "platform/PlatformEvent.h"

namespace navaz {

struct ScriptEntry {
    // Exactly one of the two is set (>= 0): game seconds or a frame number (1 = first).
    double time = -1;
    long frame = -1;
    // Frames after the moment above: the second half of "tap" and "press".
    int laterFrames = 0;
    platform::PlatformEvent event;
    int line = 0;
};

class InputScript {
  public:
    // Refuses anything it cannot read, saying where ("line 3: …"); nothing is half-read.
    static base::Result<InputScript> Parse(std::string_view text);
    static base::Result<InputScript> Load(const std::filesystem::path& file);

    const std::vector<ScriptEntry>& Entries() const { return entries; }
    // The frame by which every entry has been delivered, for a frame step of `frameSeconds`.
    long LastFrame(double frameSeconds) const;

    // Hard limits, so a runaway script is refused rather than run for hours.
    static constexpr size_t MaxBytes = 4 << 20;
    static constexpr long MaxFrame = 10'000'000;

  private:
    static std::optional<InputScript> Read(std::string_view text, std::string& error);
    std::vector<ScriptEntry> entries;
};

// The frame (1 = first) in which an entry at game time `t` is delivered: the first frame
// whose end reaches t.
long FrameForTime(double t, double frameSeconds);

} // namespace navaz
