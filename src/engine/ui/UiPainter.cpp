/*
 * Paints the flattened UI items in order, opening and closing clips only where the clip changes
 * between neighbours. One open clip is enough, because CollectUi has already intersected nested
 * masks.
 */
#include "engine/ui/UiPainter.h"

#include "engine/ui/Graphic.h"
#include "engine/ui/UiTree.h"

namespace engine::ui {

void PaintUi(Scene& scene, render::DrawList& list, CanvasLayer layer) {
    bool clipOpen = false;
    Rect current;
    for (const UiItem& item : CollectUi(scene, layer)) {
        if (item.clipped != clipOpen || (item.clipped && !(item.clip == current))) {
            if (clipOpen) list.PopClip();
            if (item.clipped) list.PushClip(item.clip);
            clipOpen = item.clipped;
            current = item.clip;
        }
        // Graphics wholly outside their clip are skipped; those without bounds are painted
        // regardless.
        if (item.clipped)
            if (const std::optional<Rect> b = item.graphic->PaintBounds();
                b && (b->XMax() < item.clip.x || b->x > item.clip.XMax() || b->YMax() < item.clip.y ||
                      b->y > item.clip.YMax()))
                continue;
        PaintContext ctx{list, item.alpha};
        item.graphic->Paint(ctx);
    }
    if (clipOpen) list.PopClip();
}

} // namespace engine::ui
