/*
 * Shows the avatar catalogue as a strip of slots and passes the chosen avatar to whoever opened
 * the window. Open stores the callback, shows the window and rebuilds the strip; each slot gets a
 * pointer back to this window and reports a successful choice through OnSelected.
 */
#include "sharing/AvatarWindow.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/ui/ScrollView.h"
#include "persistence/AvatarData.h"
#include "persistence/ValueResources.h"
#include "sharing/AvatarSlot.h"

namespace navaz {

void AvatarWindow::OnCreate() {
    Window::OnCreate();
    instance = this;
}

void AvatarWindow::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void AvatarWindow::Open(std::function<void(const Avatar&)> onSelected) {
    OnSelect = std::move(onSelected);
    Show();
    Rebuild();
}

void AvatarWindow::Rebuild() {
    if (!container) return;
    // Only the copies made by an earlier rebuild carry this name; other children of the container
    // stay.
    for (int i = 0; i < container->ChildCount(); ++i)
        if (engine::Node* child = container->GetChild(i); child->Name() == slotName) child->Destroy();

    struct Keyed {
        std::shared_ptr<AvatarData> item;
        int key;
    };
    std::vector<Keyed> keyed;
    for (std::shared_ptr<AvatarData>& item : ValueResources::GetAvatars()) {
        // Higher keys come first. With a price of 50 and a random part of 0, an unlocked avatar
        // gets 250 and a locked one -50; the random part varies the order of avatars with similar
        // prices.
        const int key = GetRandom().Range(-10, 10) + (item->IsUnlock() ? 300 : 0) - item->priceStars;
        keyed.push_back({std::move(item), key});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key > b.key; });
    for (Keyed& k : keyed) {
        engine::Node& slot = GetScene().Instantiate(sampleSlot, container);
        slot.SetActive(true);
        if (auto* s = slot.GetComponent<AvatarSlot>()) {
            s->avatarWindow = this;
            s->Bind(std::move(k.item));
        }
    }
    if (scrollRect) {
        scrollRect->StopMovement();
        scrollRect->SetNormalizedPosition({0, scrollRect->NormalizedPosition().y});
    }
}

void AvatarWindow::OnSelected(const Avatar& avatar) {
    if (OnSelect) OnSelect(avatar);
    Close();
}

} // namespace navaz
