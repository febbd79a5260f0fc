/*
 * Turns numbers, booleans and dates into text and back. The floating-point formats share one
 * routine and differ in precision, while the narrower number parsers call the wider ones and then
 * narrow the result. Each parser trims the outer whitespace and has to use up all the text that is
 * left; otherwise it returns an empty optional and the caller picks the fallback. The class holds
 * no state, so a single constant instance can serve every caller.
 */
#pragma once
// The en-US number and date conventions, used for every number and date that is stored or sent,
// so a phone set to another language never writes "1,5" or Persian digits into the save file.
// Header-only so that the save store (which links nothing above the formats layer) can share it.
//
// Texts:  int  150, -1          float  general, 7 significant digits (1.5, 1E-05, 1E+07)
//         double  general, 15 significant digits      bool  True / False
//         date  M/d/yyyy h:mm:ss AM|PM   (12/17/2024 5:07:09 PM; 1/1/0001 12:00:00 AM)
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "persistence/DateTime.h"

namespace navaz {

class FormatCulture {
  public:
    std::string FormatInt(int64_t v) const { return std::to_string(v); }
    // Widening 0.1f to double exposes digits such as 0.10000000149; rounding to 7 significant
    // digits brings the text back to 0.1.
    std::string FormatFloat(float v) const { return General(v, 7); }
    std::string FormatDouble(double v) const { return General(v, 15); }
    std::string FormatBool(bool v) const { return v ? "True" : "False"; }

    std::string FormatDate(DateTime t) const {
        int64_t days = t.seconds / 86400;
        int64_t rest = t.seconds % 86400;
        // Division rounds toward zero, so a moment before the smallest date leaves a negative
        // rest. Borrowing a day repairs it: -1 second becomes day -1 with 86399 seconds, that is
        // 11:59:59 PM of the day before.
        if (rest < 0) {
            rest += 86400;
            days -= 1;
        }
        // The stored count starts in year 1 but sys_days starts in 1970, so the days between the
        // two are taken off first.
        const std::chrono::sys_days d{std::chrono::days{days - DateTime::UnixEpochSeconds / 86400}};
        const std::chrono::year_month_day ymd{d};
        const int hour24 = int(rest / 3600);
        // Hours 0 and 12 both print as 12, and 17 prints as 5; the designator below tells the
        // halves of the day apart.
        const int hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%u/%u/%04d %d:%02d:%02d %s", unsigned(ymd.month()),
                      unsigned(ymd.day()), int(ymd.year()), hour12, int(rest / 60 % 60), int(rest % 60),
                      hour24 < 12 ? "AM" : "PM");
        return buf;
    }

    std::optional<int64_t> ParseInt(std::string_view s) const {
        s = Trim(s);
        // from_chars accepts a minus sign but no plus sign, so a leading plus is removed here.
        if (!s.empty() && s.front() == '+') s.remove_prefix(1);
        int64_t v = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        // A number followed by anything else is refused, so "12x" and "1,000" give nothing instead
        // of 12 and 1. A value too large for 64 bits is refused through ec.
        if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
        return v;
    }

    std::optional<int32_t> ParseInt32(std::string_view s) const {
        auto v = ParseInt(s);
        // Checked before the cast, so a larger stored number is refused instead of wrapping into a
        // wrong int.
        if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
        return int32_t(*v);
    }

    std::optional<double> ParseDouble(std::string_view s) const {
        s = Trim(s);
        if (!s.empty() && s.front() == '+') s.remove_prefix(1);
        double v = 0;
        // The general format reads both plain and exponent forms. It also takes "Infinity" and
        // "NaN" in either case, so the special texts General writes can be read back.
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
        if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
        return v;
    }

    std::optional<float> ParseFloat(std::string_view s) const {
        auto v = ParseDouble(s);
        if (!v) return std::nullopt;
        return float(*v);
    }

    std::optional<bool> ParseBool(std::string_view s) const {
        s = Trim(s);
        if (EqualsNoCase(s, "true")) return true;
        if (EqualsNoCase(s, "false")) return false;
        return std::nullopt;
    }

    // Accepts the stored pattern, a 24-hour time without designator, and a date alone (midnight).
    std::optional<DateTime> ParseDate(std::string_view s) const {
        s = Trim(s);
        size_t pos = 0;
        // Reads up to maxDigits digits at pos and leaves pos on the first character not taken. No
        // digit at all gives an empty result, which differs from a written 0.
        auto number = [&](int maxDigits) -> std::optional<int> {
            int v = 0, digits = 0;
            while (pos < s.size() && digits < maxDigits && std::isdigit(static_cast<unsigned char>(s[pos]))) {
                v = v * 10 + (s[pos++] - '0');
                ++digits;
            }
            if (digits == 0) return std::nullopt;
            return v;
        };
        // Moves pos only on a match, so it serves both for required separators and for optional
        // ones.
        auto expect = [&](char c) {
            if (pos < s.size() && s[pos] == c) {
                ++pos;
                return true;
            }
            return false;
        };
        auto month = number(2);
        if (!month || !expect('/')) return std::nullopt;
        auto day = number(2);
        if (!day || !expect('/')) return std::nullopt;
        // At most four digits are taken; a fifth stays in the text and fails the check for a space
        // below.
        auto year = number(4);
        if (!year || *year < 1 || *month < 1 || *month > 12 || *day < 1) return std::nullopt;
        const std::chrono::year_month_day ymd{std::chrono::year{*year} / unsigned(*month) / unsigned(*day)};
        // Catches days the month does not have, such as 2/30, or 2/29 outside a leap year.
        if (!ymd.ok()) return std::nullopt;
        int hour = 0, minute = 0, second = 0;
        if (pos < s.size()) {
            if (!expect(' ')) return std::nullopt;
            while (expect(' ')) {
            }
            auto h = number(2);
            if (!h || !expect(':')) return std::nullopt;
            auto m = number(2);
            if (!m) return std::nullopt;
            // Starts at 0 so that "5:07 PM" without seconds is accepted; a second colon with no
            // digits after it empties the value and the text is refused.
            std::optional<int> sec = 0;
            if (expect(':')) sec = number(2);
            if (!sec || *m > 59 || *sec > 59) return std::nullopt;
            hour = *h;
            minute = *m;
            second = *sec;
            while (expect(' ')) {
            }
            std::string_view rest = s.substr(pos);
            if (!rest.empty()) {
                const bool am = EqualsNoCase(rest, "AM"), pm = EqualsNoCase(rest, "PM");
                if ((!am && !pm) || hour < 1 || hour > 12) return std::nullopt;
                // The remainder turns 12 into 0 before the half day is added: 12 AM becomes 0, 12
                // PM becomes 12 and 5 PM becomes 17.
                hour = hour % 12 + (pm ? 12 : 0);
            } else if (hour > 23) {
                return std::nullopt;
            }
        }
        return DateTime::FromCivil(*year, unsigned(*month), unsigned(*day), unsigned(hour), unsigned(minute),
                                   unsigned(second));
    }

  private:
    // The result is a view into the caller's text, so it must not outlive that text.
    static std::string_view Trim(std::string_view s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
            s.remove_prefix(1);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
            s.remove_suffix(1);
        return s;
    }

    static bool EqualsNoCase(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) !=
                std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }

    // printf's %G keeps exactly the switch to exponent form (exponent < -4 or >= precision) and the
    // two-digit signed exponent of the stored form; to_chars does the same without the locale.
    static std::string General(double v, int precision) {
        char buf[64];
        // The general form drops trailing zeros, so 2.50 is written as 2.5.
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
        if (ec != std::errc()) return "0";
        std::string out(buf, end);
        for (char& c : out) {
            if (c == 'e') c = 'E';
        }
        // The library's short names are replaced by the longer words used in stored text.
        if (out == "inf") return "Infinity";
        if (out == "-inf") return "-Infinity";
        if (out == "nan" || out == "-nan") return "NaN";
        return out;
    }
};

} // namespace navaz
