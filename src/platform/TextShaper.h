#pragma once
// Persian text shaper: raw (logical-order) UTF-8 text in, display text out. Display text
// has Arabic presentation forms (letters joined, lam-alef ligatures) in visual left-to-right
// order, so a renderer that draws code points from left to right shows it right.
// Main thread; stateless, so other threads may use their own instance.

#include <string>
#include <string_view>

#include "engine/ui/ShapedLine.h"

namespace platform {

enum class TextDirection { LeftToRight, RightToLeft };

class TextShaper {
  public:
    virtual ~TextShaper() = default;
    // Each line ('\n') is a paragraph of its own, in the direction of its first letter; a
    // line without letters keeps its written order. Invalid UTF-8 bytes become U+FFFD.
    virtual std::string Shape(std::string_view raw) const = 0;
    // One line (a '\n' counts as a blank) shaped like Shape, with where each raw code point
    // went, for a caret between letters.
    virtual engine::ui::ShapedLine ShapeLine(std::string_view raw) const = 0;
    // The direction of the first strong character; right to left when there is none,
    // because the app's texts are Persian.
    virtual TextDirection BaseDirection(std::string_view raw) const = 0;
};

class FriBidiShaper final : public TextShaper {
  public:
    std::string Shape(std::string_view raw) const override;
    engine::ui::ShapedLine ShapeLine(std::string_view raw) const override;
    TextDirection BaseDirection(std::string_view raw) const override;
};

} // namespace platform
