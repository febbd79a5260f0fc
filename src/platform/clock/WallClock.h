#pragma once
// The calendar clock of the machine (not the frame clocks of the engine): what the player's
// phone would call "now". Reminders, timers and lives read it. Main thread.
#include <cstdint>

namespace platform {

class WallClock {
  public:
    virtual ~WallClock() = default;
    // Seconds since 1970-01-01 00:00:00 UTC.
    virtual int64_t UtcUnixSeconds() const = 0;
    // Local time minus UTC, in seconds, at this moment.
    virtual int64_t LocalOffsetSeconds() const = 0;
    int64_t LocalUnixSeconds() const { return UtcUnixSeconds() + LocalOffsetSeconds(); }
};

class SystemWallClock final : public WallClock {
  public:
    int64_t UtcUnixSeconds() const override;
    int64_t LocalOffsetSeconds() const override;
};

// Holds still until moved: headless runs and tests that cross days and restarts.
class ManualWallClock final : public WallClock {
  public:
    explicit ManualWallClock(int64_t utcUnixSeconds = 1735000000, int64_t localOffsetSeconds = 12600)
        : utc(utcUnixSeconds), offset(localOffsetSeconds) {}
    int64_t UtcUnixSeconds() const override { return utc; }
    int64_t LocalOffsetSeconds() const override { return offset; }
    void Set(int64_t utcUnixSeconds) { utc = utcUnixSeconds; }
    void Advance(int64_t seconds) { utc += seconds; }
    void SetLocalOffset(int64_t seconds) { offset = seconds; }

  private:
    int64_t utc;
    int64_t offset;
};

} // namespace platform
