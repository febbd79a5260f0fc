/*
 * Runs two things side by side on one toast. Fixed steps spring _yPos towards targetY, which
 * ToastSystem sets and changes as others leave, and each frame copies _yPos to the rect. Meanwhile
 * the Life routine waits, fades the group and removes the node.
 */
#include "screens/ToastItem.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "persistence/Util.h"
#include "screens/ToastSystem.h"

namespace navaz {

float ToastItem::Height() const {
    return rect ? rect->sizeDelta.y : 0;
}

void ToastItem::Start() {
    rect = engine::ui::RectTransform::Of(GetNode());
    if (!group) group = GetComponent<engine::ui::CanvasGroup>();
    _yPos = Height() * 2;
    // Placed at once, so the toast does not wait for the first Update to leave the sample's
    // position.
    Place();
    FitPill();
    StartRoutine(Life());
}

// The pill hugs its text: a short notice gets a short pill, a long one stays on one line.
void ToastItem::FitPill() {
    if (!textUi) return;
    engine::Node* pill = textUi->GetNode().Parent();
    auto* pillRect = pill ? engine::ui::RectTransform::Of(*pill) : nullptr;
    // A text directly under the toast's own node has no separate pill, and the toast itself is not
    // resized.
    if (!pillRect || pill == &GetNode()) return;
    textUi->wrap = false;
    // A text 300 wide gives a pill of 396; one of 100 gives 196, raised to 260.
    pillRect->sizeDelta.x = std::clamp(textUi->PreferredWidth() + 96, 260.0f, 1180.0f);
}

void ToastItem::FixedUpdate() {
    _yPos = Util::Spring(_yPos, targetY, _bufferYPos, 7, 6, GetTime().fixedDeltaTime);
}

void ToastItem::Update() {
    Place();
}

void ToastItem::Place() {
    if (rect) rect->anchoredPosition.y = _yPos;
}

engine::Routine ToastItem::Life() {
    co_await engine::WaitForSeconds(duration);
    float alpha = 1;
    while (true) {
        // Alpha drops by 1 per second, so the fade lasts about a second at any frame rate.
        alpha -= GetTime().deltaTime;
        if (alpha < 0) break;
        if (group) group->alpha = alpha;
        co_await engine::NextFrame{};
    }
    // Called while the item still exists, since ToastSystem compares against it when giving the
    // others their slots.
    ToastSystem::OnRemoveAnItem(*this);
    GetNode().Destroy();
}

} // namespace navaz
