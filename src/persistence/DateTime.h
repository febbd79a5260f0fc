#pragma once
// A calendar date and time without a zone, to the whole second: the form in which dates are
// stored and sent. Whether a value is UTC or local time is up to the caller, as with the stored
// dates themselves (lives use UTC, timers and reminders local time).
#include <chrono>
#include <cstdint>

namespace navaz {

struct DateTime {
    // Seconds since 1/1/0001 12:00:00 AM, the smallest date.
    int64_t seconds = 0;

    static constexpr int64_t UnixEpochSeconds = 62135596800; // 1/1/1970 counted from 1/1/0001

    static constexpr DateTime MinValue() { return DateTime{0}; }
    static constexpr DateTime FromUnixSeconds(int64_t unix) { return DateTime{unix + UnixEpochSeconds}; }
    constexpr int64_t ToUnixSeconds() const { return seconds - UnixEpochSeconds; }

    static DateTime FromTimePoint(std::chrono::system_clock::time_point t) {
        return FromUnixSeconds(std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count());
    }

    // Calendar fields (proleptic Gregorian).
    static DateTime FromCivil(int year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
                              unsigned second = 0) {
        using namespace std::chrono;
        const sys_days d{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
        return FromUnixSeconds(d.time_since_epoch().count() * 86400 + hour * 3600 + minute * 60 + second);
    }

    constexpr DateTime AddSeconds(int64_t s) const { return DateTime{seconds + s}; }
    constexpr auto operator<=>(const DateTime&) const = default;
};

// Seconds from b to a.
constexpr int64_t operator-(DateTime a, DateTime b) {
    return a.seconds - b.seconds;
}

} // namespace navaz
