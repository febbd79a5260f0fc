/*
 * Places each active child that has a RectTransform in a cell counted from the top right corner,
 * then sets the content's height to fit the rows.
 */
#include "screens/ItemGrid.h"

#include <cmath>

#include "engine/Node.h"
#include "engine/ui/RectTransform.h"

namespace navaz {

void ItemGrid::LateUpdate() {
    Arrange();
}

void ItemGrid::Arrange() {
    engine::Node& content = GetNode();
    int n = 0;
    for (int i = 0; i < content.ChildCount(); ++i) {
        engine::Node* child = content.GetChild(i);
        if (!child->ActiveSelf() || child->IsDestroyed()) continue;
        auto* r = engine::ui::RectTransform::Of(*child);
        if (!r) continue;
        // columns must be at least 1, as it divides here.
        const int row = n / columns, column = n % columns;
        r->anchorMin = r->anchorMax = {1, 1};
        r->pivot = {0.5f, 0.5f};
        r->sizeDelta = cell;
        // With the default sizes, n = 4 is row 1, column 1: x = -(8 + 85 + 182) = -275, y = -(8 +
        // 46 + 104) = -158.
        r->anchoredPosition = {-(padding + cell.x / 2 + column * (cell.x + spacing)),
                               -(padding + cell.y / 2 + row * (cell.y + spacing))};
        ++n;
    }
    if (auto* r = engine::ui::RectTransform::Of(content)) {
        // Rounds up: 4 items in 3 columns take 2 rows, 16 + 184 + 12 = 212 high. An empty grid
        // keeps its padding, 16.
        const int rows = (n + columns - 1) / columns;
        r->sizeDelta.y = 2 * padding + rows * cell.y + std::max(0, rows - 1) * spacing;
    }
}

} // namespace navaz
