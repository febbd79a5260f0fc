#pragma once
// Breaks display text into lines that fit a width. Display text is already in visual
// order, so a right-to-left paragraph is filled from its right end: the words that come
// first in reading order are on its right. Main thread only (uses the installed metrics).

#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Renderer.h"

namespace engine::ui {

struct TextLine {
    std::string text;
    float width = 0;
};

// Whether display text reads right to left (it holds Hebrew or Arabic-script letters).
bool IsRightToLeftDisplay(std::string_view displayText);

// maxWidth <= 0 breaks only at '\n'. A single word wider than maxWidth gets a line of its own.
std::vector<TextLine> BreakLines(std::string_view displayText, float size, float maxWidth,
                                 render::TextMetrics& metrics, bool bold = false);

} // namespace engine::ui
