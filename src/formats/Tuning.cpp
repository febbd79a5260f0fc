/*
 * Converts tunings to and from their one-line text form and turns offsets into playback rates.
 * ParseTuning and CentsText both pass offsets through Tuning::Round, so what is read and what is
 * written share the same steps of 0.1 cent and the same limits.
 */
#include "formats/Tuning.h"

#include <charconv>
#include <cstdio>

namespace navaz {

namespace {

base::Error Refused(std::string what) {
    return {base::ErrorKind::Malformed, "tuning: " + std::move(what)};
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

bool Tuning::IsEqualTemperament() const {
    for (float c : cents)
        if (c != 0.f) return false;
    return true;
}

double Tuning::Rate(int pitchClass) const {
    // An offset of -50 gives 2^(-50 / 1200), about 0.9715. Cents wraps the pitch class, so -1
    // reads entry 11.
    return std::exp2(static_cast<double>(Cents(pitchClass)) / 1200.0);
}

// Clamps first, then rounds; NaN and infinities become 0.
float Tuning::Round(float c) {
    if (!std::isfinite(c)) return 0.f;
    if (c > MaxCents) c = MaxCents;
    if (c < -MaxCents) c = -MaxCents;
    const float r = std::round(c * 10.f) / 10.f;
    // -0.04 rounds to negative zero, which compares equal to 0 and is replaced by plain 0.
    return r == 0.f ? 0.f : r; // no "-0"
}

std::string CentsText(float cents) {
    const float c = Tuning::Round(cents);
    char buf[16];
    // Working in whole tenths avoids float printing. The sign is written separately because -5 /
    // 10 is 0 and would lose it: -0.5 gives "-", 0 and 5.
    const int tenths = static_cast<int>(std::lround(c * 10.f));
    if (tenths % 10 == 0)
        std::snprintf(buf, sizeof buf, "%d", tenths / 10);
    else
        std::snprintf(buf, sizeof buf, "%s%d.%d", tenths < 0 ? "-" : "", std::abs(tenths) / 10,
                      std::abs(tenths) % 10);
    return buf;
}

std::string TuningText(const Tuning& t) {
    std::string out;
    for (int i = 0; i < Tuning::PitchClasses; ++i) {
        if (i) out += ' ';
        out += CentsText(t.cents[static_cast<size_t>(i)]);
    }
    if (!t.name.empty()) {
        out += ' ';
        out += t.name;
    }
    return out;
}

base::Result<Tuning> ParseTuning(std::string_view text) {
    Tuning t;
    size_t at = 0;
    for (int i = 0; i < Tuning::PitchClasses; ++i) {
        while (at < text.size() && IsSpace(text[at]))
            ++at;
        if (at == text.size()) return Refused("twelve offsets expected, found " + std::to_string(i));
        size_t end = at;
        while (end < text.size() && !IsSpace(text[end]))
            ++end;
        std::string_view word = text.substr(at, end - at);
        // from_chars does not accept a leading plus, so it is taken off here; a lone "+" leaves
        // digits empty and is refused.
        std::string_view digits = word.starts_with('+') ? word.substr(1) : word;
        float value = 0;
        const auto [ptr, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
        // The whole word must be used up: in fixed format "1e2" stops at the e and is refused.
        if (ec != std::errc() || ptr != digits.data() + digits.size() || digits.empty())
            return Refused("offset " + std::to_string(i + 1) + " \"" + std::string(word) +
                           "\" is not a number");
        // from_chars also reads "inf" and "nan", which get this far.
        if (!std::isfinite(value))
            return Refused("offset " + std::to_string(i + 1) + " \"" + std::string(word) +
                           "\" is not a number");
        // Checked before rounding, so 100.04 is refused, not rounded to 100.
        if (value < -Tuning::MaxCents || value > Tuning::MaxCents)
            return Refused("offset " + std::to_string(i + 1) + " " + std::string(word) +
                           " is outside -100 … +100 cents");
        t.cents[static_cast<size_t>(i)] = Tuning::Round(value);
        at = end;
    }
    // After the twelfth offset, at is either the text's end or a space or tab, so this skips no
    // part of the name.
    if (at < text.size()) ++at; // the one space before the name
    std::string_view name = text.substr(at);
    while (!name.empty() && IsSpace(name.back()))
        name.remove_suffix(1);
    if (name.size() > Tuning::MaxNameBytes)
        return Refused("the name is longer than " + std::to_string(Tuning::MaxNameBytes) + " bytes");
    t.name = std::string(name);
    return t;
}

} // namespace navaz
