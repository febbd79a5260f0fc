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
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight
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

    void Paint(PaintContext& context) override;

    // Lines as painted in the current rectangle.
    std::vector<TextLine> Lines() const;
    float PreferredWidth() const;
    // Height of the text when wrapped to `width` (the own width when <= 0).
    float PreferredHeight(float width = 0) const;
};

}  // namespace engine::ui
