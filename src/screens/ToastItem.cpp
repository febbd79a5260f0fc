#include "screens/ToastItem.h"

#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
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
    Place();
    StartRoutine(Life());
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
        alpha -= GetTime().deltaTime;
        if (alpha < 0) break;
        if (group) group->alpha = alpha;
        co_await engine::NextFrame{};
    }
    ToastSystem::OnRemoveAnItem(*this);
    GetNode().Destroy();
}

} // namespace navaz
