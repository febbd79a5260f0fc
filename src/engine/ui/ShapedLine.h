#pragma once
// One line of raw text shaped, with where each raw code point went: what a caret needs to
// stand between two letters of right-to-left or mixed text.

#include <string>
#include <vector>

namespace engine::ui {

struct ShapedLine {
    std::string display;
    // Per raw code point: how many display code points lie left of its glyph.
    std::vector<int> visualIndex;
    // False for a code point drawn by no glyph of its own: a non-joiner, or one letter of a
    // lam-alef ligature (the ligature is the other's glyph).
    std::vector<bool> hasGlyph;
    std::vector<bool> rightToLeft;
    bool baseRightToLeft = false;
};

} // namespace engine::ui
