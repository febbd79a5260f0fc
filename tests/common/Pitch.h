#pragma once
// Pitch of a rendered tone, precise to a small fraction of a cent: first the period near
// `guessHz` (±8 %), then the lag of a whole number of periods (about 40 ms of them) at which
// the tone best matches itself, refined between samples.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace navaz::testing {

namespace detail {
// The best-matching lag in [lo, hi], refined by a parabola through its neighbours.
inline double BestLag(const std::vector<float>& x, size_t from, size_t length, int lo, int hi) {
    auto score = [&](int lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = from; i < from + length; ++i) {
            const double a = x[i], b = x[i + static_cast<size_t>(lag)];
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
    };
    int best = lo;
    double bestScore = -2;
    for (int lag = lo; lag <= hi; ++lag)
        if (double s = score(lag); s > bestScore) {
            bestScore = s;
            best = lag;
        }
    const double a = score(best - 1), b = bestScore, c = score(best + 1);
    const double d = a - 2 * b + c;
    return d < 0 ? best + 0.5 * (a - c) / d : best;
}
} // namespace detail

// `periods`: how many periods the lag spans (0: about 40 ms of them). Two measurements of one
// tone at two rates compare like for like with the same count.
inline double Fundamental(const std::vector<float>& x, size_t from, size_t length, double guessHz,
                          int periods = 0, double rate = 48000) {
    const double guess = rate / guessHz;
    if (periods <= 0) periods = std::max(1, static_cast<int>(0.04 * guessHz));
    const int reach = static_cast<int>(std::ceil(periods * guess * 1.1)) + 2;
    if (from < 2 || from + length + reach > x.size() || length < 16) return std::nan("");
    const double one =
        detail::BestLag(x, from, length, static_cast<int>(guess * 0.92), static_cast<int>(guess * 1.08) + 1);
    const double n = periods * one;
    const double lag = detail::BestLag(x, from, length, static_cast<int>(n - 0.4 * one),
                                       static_cast<int>(n + 0.4 * one) + 1);
    return periods * rate / lag;
}

inline double Cents(double hz, double referenceHz) {
    return 1200.0 * std::log2(hz / referenceHz);
}

// Equal temperament, A4 = 440 Hz.
inline double MidiHz(int midiPitch) {
    return 440.0 * std::exp2((midiPitch - 69) / 12.0);
}

} // namespace navaz::testing
