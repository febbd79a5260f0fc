/*
 * Shows a long list with a small pool of row views. BindData stores the rows and marks each view
 * for rebinding; LateUpdate then computes every view's position and row from the scroll offset,
 * and calls OnUpdate just for views whose row changed. Init has to build the pool before any of
 * this, so both Start and Rebound call it.
 */
#include "sharing/UI_AdaptorList.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/World.h"
#include "engine/ui/RectTransform.h"

namespace navaz {

using engine::ui::RectTransform;

void UI_AdaptorList::Start() {
    Init();
}

void UI_AdaptorList::Init() {
    if (initialised || !sample) return;
    // Set before the layout is checked, so a layout that fails the checks is not tried again.
    initialised = true;
    sample->SetActive(false);
    container = RectTransform::Of(*sample->Parent());
    const RectTransform* viewport = container ? RectTransform::Of(*container->GetNode().Parent()) : nullptr;
    const RectTransform* sampleRect = RectTransform::Of(*sample);
    if (!container || !viewport || !sampleRect) return;
    containerHeight = viewport->GetRect().height;
    sampleHeight = sampleRect->GetRect().height;
    if (sampleHeight <= 0) return;
    // A viewport 300 high with rows of 100 gives 3 + 2 = 5 views, which covers rows cut off at
    // both edges.
    sampleCount = int32_t(std::ceil(containerHeight / sampleHeight)) + 2;
    adaptorList.clear();
    containerYSize = containerHeight;
    for (int32_t i = 0; i < sampleCount; ++i) {
        engine::Node& copy = GetScene().Instantiate(samplePrefab, &container->GetNode());
        copy.SetActive(true);
        auto* item = copy.GetComponent<UI_AdaptorItem>();
        if (!item) continue;
        item->index = UI_AdaptorItem::NewView;
        item->rect = RectTransform::Of(copy);
        adaptorList.push_back(item);
    }
    // Copies without a row component were skipped, and Place must work with the number of views
    // that really exist.
    sampleCount = int32_t(adaptorList.size());
}

void UI_AdaptorList::Rebound() {
    Init();
    if (container) {
        containerYSize = sampleHeight * float(rows.size()) + footerHeight;
        container->sizeDelta.y = containerYSize;
    }
    // The marker equals no row number, so even a view that keeps its row is bound to the new data.
    for (UI_AdaptorItem* item : adaptorList)
        item->index = UI_AdaptorItem::Rebind;
}

// Each view serves every views-th row, moving by a whole period at a time. With rows of 100, 5
// views and scrollY 250, view 4 gets m = fmod(-600, 500) = -100, so y = -550 and k = 1, which
// gives row 5 * 2 - 1 - 4 = 5, whose centre is at -550.
UI_AdaptorList::Placement UI_AdaptorList::Place(double scrollY, double h, int32_t views, int32_t i) {
    const double period = double(views) * h;
    const double m = std::fmod(h / 2 - scrollY - double(i) * h, period);
    const float y = float(h - period - scrollY - m);
    const auto k = int64_t(-double(y) / period);
    return {y, int64_t(views) * (k + 1) - 1 - i};
}

void UI_AdaptorList::LateUpdate() {
    if (!container || sampleCount == 0) return;
    const double scrollY = container->anchoredPosition.y;
    const auto rowCount = int64_t(rows.size());
    for (int32_t i = 0; i < sampleCount; ++i) {
        UI_AdaptorItem& view = *adaptorList[size_t(i)];
        const Placement at = Place(scrollY, sampleHeight, sampleCount, i);
        engine::Node& node = view.GetNode();
        if (at.row >= 0 && at.row < rowCount) {
            if (!node.ActiveSelf()) node.SetActive(true);
            if (at.row != view.index) {
                // Stored before the call, so a row that throws is not tried again each frame.
                view.index = int32_t(at.row);
                try {
                    view.OnUpdate(*rows[size_t(at.row)]);
                } catch (const std::exception& e) {
                    // One bad row must not leave the views after it unplaced.
                    GetWorld().Log(engine::LogLevel::Warning,
                                   "row " + std::to_string(at.row) + " not shown: " + e.what());
                }
            }
        } else if (node.ActiveSelf()) {
            node.SetActive(false);
        }
        view.rect->anchoredPosition.y = at.y;
    }
}

} // namespace navaz
