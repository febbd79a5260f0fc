/*
 * Draws one filled shape, centred in the node's rectangle and sized by its shorter side, so it is
 * never stretched.
 */
#include "screens/SignImage.h"

#include <algorithm>
#include <string_view>

#include "engine/render/DrawList.h"
#include "engine/ui/RectTransform.h"

namespace navaz {

void SignImage::Paint(engine::ui::PaintContext& ctx) {
    engine::ui::RectTransform* rt = Rect();
    if (!rt) return;
    const engine::Rect r = rt->CanvasRect();
    const engine::Color c = PaintColor(ctx.alpha);
    if (r.width <= 0 || r.height <= 0 || c.a <= 0) return;
    const float side = std::min(r.width, r.height);
    if (std::string_view(sprite) == Stop) {
        // For a side of 100 the square is 78 wide with corners of about 14.
        const float s = side * 0.78f;
        const engine::Rect square{r.x + (r.width - s) / 2, r.y + (r.height - s) / 2, s, s};
        ctx.list.AddRoundedRect(square, s * 0.18f, c);
    } else {
        // A square whose corner radius is half its side comes out as a circle.
        const engine::Rect dot{r.x + (r.width - side) / 2, r.y + (r.height - side) / 2, side, side};
        ctx.list.AddRoundedRect(dot, side / 2, c);
    }
}

} // namespace navaz
