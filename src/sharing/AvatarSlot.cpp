/*
 * Fills one avatar cell and, on a tap, either submits its avatar or offers it for purchase first.
 * Bind copies the record into the widgets; OnTap goes straight to Set for an unlocked record,
 * while for a locked one it hands BuyWindow a callback that unlocks, rebinds and then sets. The
 * player's stored avatar changes in the request's success callback, so a failed call leaves the
 * old one in place.
 */
#include "sharing/AvatarSlot.h"

#include <string>

#include "base/ServiceRegistry.h"
#include "bridges/AnalyticsBridge.h"
#include "engine/Node.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "online/OrgNetworkManager.h"
#include "persistence/AvatarData.h"
#include "persistence/GameManager.h"
#include "rewards/BuyWindow.h"
#include "screens/LoadingSystem.h"
#include "screens/ToastSystem.h"
#include "sharing/AvatarWindow.h"

namespace navaz {

void AvatarSlot::Bind(std::shared_ptr<AvatarData> shown) {
    item = std::move(shown);
    if (!item) return;
    const bool unlocked = item->IsUnlock();
    if (mainImage) {
        mainImage->color = unlocked ? engine::Color::White() : lockColor;
        mainImage->sprite = item->avatar;
    }
    if (lockRoot) lockRoot->SetActive(!unlocked);
    if (coinText) coinText->text = std::to_string(item->priceStars);
    if (nameText) {
        nameText->text = engine::ui::UiContext::Shape(item->uIName);
        nameText->GetNode().SetActive(unlocked);
    }
}

void AvatarSlot::OnTap() {
    if (!item) return;
    if (item->IsUnlock()) {
        Set();
        return;
    }
    AnalyticsBridge::NewDesignEvent("Buy:Avatar:Start");
    // The callback holds its own reference to the record, so the purchase applies to the avatar
    // that was offered even if the slot is bound to another one meanwhile. The order matters: Bind
    // reads the lock state that UnLock has just changed, and Set sends the key of the item that
    // Bind stored.
    BuyWindow::showDialog(
        item->priceStars, "آیا از خرید " + item->uIName + " اطمینان دارید ؟ ",
        [this, bought = item] {
            AnalyticsBridge::NewDesignEvent("Buy:Avatar:End");
            bought->UnLock();
            Bind(bought);
            Set();
        },
        nullptr, true);
}

void AvatarSlot::Set() {
    if (!item) return;
    Avatar avatar;
    avatar.type = Avatar::Type::Inner;
    avatar.data = item->key;
    engine::Routine send = IESetAvatar(std::move(avatar), avatarWindow);
    if (LoadingSystem::p)
        LoadingSystem::p->Loading(std::move(send), {}, false);
    else
        StartRoutine(std::move(send));
}

// Static, with the avatar and window passed in, so neither the routine nor its callbacks reach
// back into the slot.
engine::Routine AvatarSlot::IESetAvatar(Avatar avatar, AvatarWindow* window) {
    ApiRequest request("SetAvatar");
    request.Add("avatar", avatar.ToJson());
    // Made before the co_await, not inside it (see docs/engine.md: GCC 12 and temporaries).
    OrgNetworkManager::OnSucess sent = [avatar, window](const nlohmann::json&) {
        GameManager::avatar(avatar);
        ToastSystem::Toast("آواتار با موفقیت ثبت شد", 3);
        if (window) window->OnSelected(avatar);
        const auto& seams = base::ServiceRegistry::CurrentOrDefault<GameManager::Seams>();
        if (seams.refreshMiniProfile) seams.refreshMiniProfile();
    };
    OrgNetworkManager::OnFailed failed = [](const std::string&) {
        ToastSystem::Toast("برای ثبت تصویر کاربری نیاز به اینتر نت میباشد", 3);
    };
    co_await OrgNetworkManager::IECallApi(std::move(request), std::move(sent), std::move(failed), true, true,
                                          true, -1);
}

} // namespace navaz
