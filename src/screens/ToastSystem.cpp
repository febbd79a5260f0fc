#include "screens/ToastSystem.h"

#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "screens/ToastItem.h"

namespace navaz {

void ToastSystem::OnCreate() {
    insatnce = this;
}

void ToastSystem::OnDestroy() {
    if (insatnce == this) insatnce = nullptr;
}

void ToastSystem::Toast(const std::string& text, float duration) {
    ToastSystem* self = insatnce;
    if (!self || !self->sample.Valid()) return;
    engine::Node& node = self->GetScene().Instantiate(self->sample, &self->GetNode());
    node.SetActive(true);
    ToastItem* item = node.GetComponentInChildren<ToastItem>(true);
    if (!item) {
        node.Destroy();
        return;
    }
    if (item->textUi) item->textUi->text = engine::ui::UiContext::Shape(text);
    item->duration = duration;
    item->targetY = float(self->counter) * -Spacing;
    ++self->counter;
}

void ToastSystem::OnRemoveAnItem(ToastItem& item) {
    ToastSystem* self = insatnce;
    if (!self) return;
    --self->counter;
    // The others close ranks in their order on screen. Moving every one up by the leaving
    // toast's height would also lift those above it out of their slots, off the screen.
    int slot = 0;
    for (int i = 0; i < self->GetNode().ChildCount(); ++i) {
        engine::Node* child = self->GetNode().GetChild(i);
        if (!child->ActiveInHierarchy() || child->IsDestroyed()) continue;
        auto* t = child->GetComponentInChildren<ToastItem>();
        if (!t || t == &item) continue;
        t->targetY = float(slot++) * -Spacing;
    }
}

} // namespace navaz
