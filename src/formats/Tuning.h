#pragma once
// A tuning: one offset in cents for each of the twelve pitch classes (C, C#, D … B), as an
// arranger keyboard's "scale tune" has it, and a name. Its text form travels in song files (the
// "TUNE" event) and in the save store, so it is written and read here, below everything that
// keeps it: twelve numbers in the en-US form with at most one decimal, separated by spaces, then
// the name after one more space, e.g. "0 0 -50 0 0 0 0 0 0 0 0 0 شور".
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace navaz {

struct Tuning {
    static constexpr int PitchClasses = 12;
    static constexpr float MaxCents = 100;
    // Longest name kept; a longer one is refused, so a name never grows a song or save past reason.
    static constexpr size_t MaxNameBytes = 256;

    std::string name;
    std::array<float, PitchClasses> cents{};

    // Every offset 0 (whatever the name).
    bool IsEqualTemperament() const;
    // The rate factor of a pitch class: 2^(cents / 1200).
    double Rate(int pitchClass) const;
    float Cents(int pitchClass) const { return cents[static_cast<size_t>(Wrap(pitchClass))]; }
    static int Wrap(int pitchClass) { return ((pitchClass % PitchClasses) + PitchClasses) % PitchClasses; }
    // The offset as kept: to 0.1 cent, within ±100.
    static float Round(float cents);

    // The same offsets (the name is a label).
    bool SameOffsets(const Tuning& other) const { return cents == other.cents; }
    bool operator==(const Tuning& other) const = default;
};

// The text form. Refuses, with a message naming what is wrong: fewer or more than twelve
// numbers before the name, a number that does not read or is not finite, an offset outside
// −100 … +100, a name longer than Tuning::MaxNameBytes. Offsets are rounded to 0.1 cent.
base::Result<Tuning> ParseTuning(std::string_view text);
std::string TuningText(const Tuning& tuning);
// One offset as the text form writes it: "-50", "12.5", "0".
std::string CentsText(float cents);

} // namespace navaz
