/*
 * Paints the keys straight into the draw list in two passes, white first so that the black ones
 * lie on top. Sizes come from the current rectangle on every call, so the strip fits any width.
 */
#include "app/scene/KeyStrip.h"

#include "engine/ui/RectTransform.h"

namespace navaz {

void KeyStrip::Paint(engine::ui::PaintContext& ctx) {
    engine::ui::RectTransform* rt = Rect();
    if (!rt || whiteKeys <= 0) return;
    const engine::Rect r = rt->CanvasRect();
    const float a = ctx.alpha * color.a;
    const float w = r.width / whiteKeys;
    const float gap = 3;
    for (int i = 0; i < whiteKeys; ++i) {
        bool lit = i == litKeys[0] || i == litKeys[1] || i == litKeys[2];
        engine::Color c = lit ? palette::Saffron.WithAlpha(0.42f) : whiteColor;
        // Each white key fades upwards to 8% of its bottom alpha.
        engine::Color bottomColor = c.WithAlpha(c.a * a), topColor = c.WithAlpha(c.a * a * 0.08f);
        float x0 = r.x + i * w + gap / 2, x1 = r.x + (i + 1) * w - gap / 2;
        ctx.list.AddQuad({x0, r.y}, {x1, r.y}, {x1, r.YMax()}, {x0, r.YMax()}, bottomColor, bottomColor,
                         topColor, topColor);
    }
    // Black keys after white keys 1, 2, 4, 5, 6 of each octave of seven.
    for (int i = 0; i < whiteKeys - 1; ++i) {
        // There is no black key after the third and seventh white keys, so 28 white keys get 20
        // black ones.
        int inOctave = i % 7;
        if (inOctave == 2 || inOctave == 6) continue;
        float cx = r.x + (i + 1) * w;
        float bw = w * 0.58f;
        engine::Rect key{cx - bw / 2, r.y + r.height * 0.36f, bw, r.height * 0.64f};
        ctx.list.AddRoundedRect(key, 3, blackColor.WithAlpha(blackColor.a * a));
    }
}

} // namespace navaz
