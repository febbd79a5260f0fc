#pragma once
// The tempo and length of an accompaniment item, as authored: beats a minute, beats a bar and
// its length in bars (a loop's is whole; a pad's is how long it sounds). Zero: not known.
namespace navaz {

struct Tempo {
    float bpm = 0;
    int beatsPerBar = 0;
    float bars = 0;

    bool Known() const { return bpm > 0 && beatsPerBar > 0; }
    double BarSeconds() const { return Known() ? 60.0 / bpm * beatsPerBar : 0; }
};

} // namespace navaz
