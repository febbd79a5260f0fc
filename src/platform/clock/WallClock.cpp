/*
 * Reads UTC seconds from the system clock and takes the zone's current offset, daylight saving
 * included, from the C library's local time conversion.
 */
#include "platform/clock/WallClock.h"

#include <chrono>
#include <ctime>

namespace platform {

int64_t SystemWallClock::UtcUnixSeconds() const {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

int64_t SystemWallClock::LocalOffsetSeconds() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_gmtoff;
}

} // namespace platform
