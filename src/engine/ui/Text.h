#pragma once
// A label. It takes DISPLAY text: raw Persian goes through the text shaper first (the app
// shapes all of its own strings), so what is stored here is painted as it stands.
// Labels let the pointer through by default so a caption never steals a touch from the
// button or key below it. Main thread only.

#include <string>
#include <vector>

#include "engine/ui/Graphic.h"
#include "engine/ui/TextLayout.h"

namespace engine::ui {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class Text : public Graphic {
  public:
    Text() { raycastTarget = false; }

    std::string text;
    float fontSize = 20;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool wrap = true;
    float lineSpacing = 1.0f;
    bool bold = false;
    // Shrinks the size (down to minFontSize) until the text fits its rectangle: long
    // Persian labels in fixed buttons.
    bool bestFit = false;
    float minFontSize = 12;
    // A copy painted behind, offset: legibility over busy backgrounds. Off at alpha 0.
    Color shadowColor{0, 0, 0, 0};
    Vector2 shadowOffset{1.5f, -1.5f};

    void Paint(PaintContext& context) override;
    std::optional<engine::Rect> PaintBounds() const override;

    // Lines as painted in the current rectangle.
    std::vector<TextLine> Lines() const;
    float PreferredWidth() const;
    // Height of the text when wrapped to `width` (the own width when <= 0).
    float PreferredHeight(float width = 0) const;
    // The size painted at in an unscaled rectangle: fontSize, or less with bestFit.
    float EffectiveFontSize() const;

  private:
    float FitSize(float size, float width, float height) const;
};

} // namespace engine::ui
