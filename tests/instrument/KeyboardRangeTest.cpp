/*
 * Checks the keyboard's key arithmetic against hand-written tables: pitch, song number, octave and
 * colour, then the sample root and playback rate for a key.
 */
#include "instrument/KeyboardRange.h"

#include <gtest/gtest.h>

#include <cmath>

using navaz::KeyboardRange;

namespace {

TEST(KeyboardRange, KeyIdsMapToPitchesAndSongNumbers) {
    // Ids and positions count from 1; midi is keyId + 35 and midiNumber is midi - 41, so key 25
    // gives 60 and 19, and keys 1 to 5 go negative.
    const struct {
        int keyId, midi, midiNumber, octave, position;
        bool black;
    } cases[] = {
        {1, 36, -5, 1, 1, false},  {2, 37, -4, 1, 2, true},   {25, 60, 19, 3, 1, false},
        {29, 64, 23, 3, 5, false}, {30, 65, 24, 3, 6, false}, {35, 70, 29, 3, 11, true},
        {61, 96, 55, 6, 1, false},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.keyId);
        EXPECT_EQ(KeyboardRange::MidiPitch(c.keyId), c.midi);
        EXPECT_EQ(KeyboardRange::MidiNumber(c.keyId), c.midiNumber);
        EXPECT_EQ(KeyboardRange::Octave(c.keyId), c.octave);
        EXPECT_EQ(KeyboardRange::PositionInOctave(c.keyId), c.position);
        EXPECT_EQ(KeyboardRange::IsBlack(c.keyId), c.black);
    }
    // Five octaves of 7 whites plus the last C make 36, so key 61 has zero-based index 35.
    int whites = 0;
    for (int k = 1; k <= KeyboardRange::KeyCount; ++k)
        whites += KeyboardRange::IsBlack(k) ? 0 : 1;
    EXPECT_EQ(whites, KeyboardRange::WhiteKeyCount());
    EXPECT_EQ(KeyboardRange::WhiteIndex(61), 35);
    EXPECT_EQ(KeyboardRange::WhiteIndex(2), 0); // C# sits right of C
}

TEST(KeyboardRange, EachKeyPlaysTheNearestRootAtTheEqualTemperedRate) {
    std::vector<int> roots;
    for (int k = 1; k <= 61; k += 4)
        roots.push_back(k);
    // Key 3 is two semitones from both 1 and 5: the tie must go to the lower root. Key 4 plays
    // root 5 slowed to 2^(-1/12), about 0.944.
    const struct {
        int keyId, root, semitones;
    } cases[] = {
        {1, 1, 0}, {2, 1, 1}, {3, 1, 2}, {4, 5, -1}, {5, 5, 0}, {60, 61, -1}, {61, 61, 0},
    };
    for (auto c : cases) {
        auto s = KeyboardRange::NearestRoot(c.keyId, roots);
        EXPECT_EQ(s.rootKeyId, c.root) << c.keyId;
        EXPECT_NEAR(s.customPitch, std::pow(2.0, c.semitones / 12.0), 1e-6) << c.keyId;
    }
}

} // namespace
