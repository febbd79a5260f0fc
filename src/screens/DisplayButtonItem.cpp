/*
 * Shows one catalogue item as a button and carries a tap through to selecting or buying it. Bind
 * stores the item, and Refresh derives both the look and the type from it; OnTap and Set go by
 * that type, so binding has to come first. An unlocked item goes straight to Set, which hands it
 * to the matching player. A locked one passes the level check and the buy window, whose callback
 * unlocks it and ends in the same Set.
 */
#include "screens/DisplayButtonItem.h"

#include <filesystem>
#include <string>

#include "accompaniment/OrgAcordSystem.h"
#include "accompaniment/OrgPadSystem.h"
#include "accompaniment/OrgRitmSystem.h"
#include "base/ServiceRegistry.h"
#include "bridges/AnalyticsBridge.h"
#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "instrument/OrgManager.h"
#include "persistence/AcordData.h"
#include "persistence/DataTypeBase.h"
#include "persistence/GameManager.h"
#include "persistence/OrgProfile.h"
#include "persistence/PadData.h"
#include "persistence/RitmData.h"
#include "persistence/ValueResources.h"
#include "recording/OrgRecordManager.h"
#include "screens/MessageWindow.h"
#include "screens/OrgMenuManager.h"
#include "screens/RewardsLink.h"
#include "screens/ToastSystem.h"

namespace navaz {

namespace {
engine::Color Tint(const CatalogueColor& c) {
    return {c.r, c.g, c.b, c.a};
}
// The catalogue names a picture per item; one that is not shipped leaves the kind's sign in view
// rather than an empty frame.
bool HasPicture(const std::string& file) {
    if (file.empty()) return false;
    // Without an assets folder the file cannot be looked up, so the picture is taken to exist.
    if (!OrgManager::instance || OrgManager::instance->assetsRoot.empty()) return true;
    // With an error code passed in, a failed lookup gives false instead of throwing.
    std::error_code ec;
    return std::filesystem::exists(OrgManager::instance->assetsRoot / file, ec);
}
} // namespace

// The returned words become part of the purchase event names, so changing one changes what is
// reported.
const char* DisplayButtonItem::TypeName(Type type) {
    switch (type) {
    case Type::Profile:
        return "Profile";
    case Type::Ritm:
        return "Ritm";
    case Type::Acord:
        return "Acord";
    case Type::Intro:
        return "Intro";
    case Type::Pad:
        return "Pad";
    }
    return "";
}

void DisplayButtonItem::Bind(std::shared_ptr<DataTypeBase> bound) {
    item = std::move(bound);
    Refresh(true);
}

void DisplayButtonItem::Refresh(bool isFirst) {
    if (!item) return;
    const bool u = item->IsUnlock();
    const bool e = item->IsEnoughLevel();
    if (lockRoot) lockRoot->SetActive(!u);
    if (priceStars) priceStars->text = std::to_string(item->priceStars);
    if (coinRoot) coinRoot->SetActive(e);
    // The level badge takes the price's place: an item asking for level 5 shows the badge and
    // hides the price until IsEnoughLevel holds.
    const bool levelShown = !e && item->requiredLevel > 0;
    if (levelRoot) levelRoot->SetActive(levelShown);
    if (levelText) levelText->GetNode().SetActive(levelShown);
    if (text) text->text = engine::ui::UiContext::Shape(item->uIName);
    if (img) {
        img->sprite = u ? item->imgIcon : item->imgIconDeActive;
        img->SetEnabled(HasPicture(item->imgIcon));
    }
    if (newBadgeObj) newBadgeObj->SetActive(item->newUnlock);
    // Bind passes true, so a freshly bound list does not animate its locked items; a later refresh
    // of an item that is still locked does.
    if (!isFirst && !u) ShowLockEffect(0);
    if (levelText && item->requiredLevel > 0)
        levelText->text = std::to_string(item->requiredLevel) + engine::ui::UiContext::Shape("سطح ");

    const ValueResources* values = ValueResources::instance;
    CatalogueColor colour;
    // The concrete class of the item decides the type used from here on. An item of none of the
    // four classes leaves early, keeping its previous type and background and getting no selection
    // mark.
    if (dynamic_cast<OrgProfile*>(item.get())) {
        type = Type::Profile;
        if (values) colour = values->_saz_display_color;
    } else if (dynamic_cast<RitmData*>(item.get())) {
        type = Type::Ritm;
        if (values) colour = values->_ritm_display_color;
    } else if (dynamic_cast<AcordData*>(item.get())) {
        type = Type::Acord;
        if (values) colour = values->_acord_display_color;
    } else if (dynamic_cast<PadData*>(item.get())) {
        type = Type::Pad;
        if (values) colour = values->_pad_display_color;
    } else {
        return;
    }
    // Locked items share one background colour, whatever their type, so this has to follow the
    // choice by class.
    if (!u && values) colour = values->_pad_display_deactive_color;
    if (backGraphicImage && values) backGraphicImage->color = Tint(colour);

    // Keys are compared rather than pointers, so a button bound to another object with the same
    // key still gets its mark back. Pads have no current item here and stay unmarked.
    const std::string key = item->GetKey();
    std::shared_ptr<DataTypeBase> current;
    if (type == Type::Profile && OrgManager::instance) current = OrgManager::instance->currentProfile;
    if (type == Type::Ritm && OrgRitmSystem::instance) current = OrgRitmSystem::instance->current;
    if (type == Type::Acord && OrgAcordSystem::instance) current = OrgAcordSystem::instance->current;
    if (current && current->GetKey() == key) Selected();
}

void DisplayButtonItem::ShowLockEffect(float t) {
    // A list built while its page is closed (the start-up's instrument list) shows no effect.
    if (!GetNode().ActiveInHierarchy()) return;
    StartRoutine(LockEffect(t));
}

engine::Routine DisplayButtonItem::LockEffect(float t) {
    // At least a frame: the trigger of a button made this frame would reach its animator before
    // the animator's own first frame, which starts it from its defaults.
    if (t > 0)
        co_await engine::WaitForSeconds(t);
    else
        co_await engine::NextFrame{};
    if (auto* animator = GetComponent<engine::Animator>()) animator->SetTrigger("showLockEffect");
}

void DisplayButtonItem::OnTap() {
    // Listeners hear the tap before the lock and level checks, so the tutorial on the game page
    // moves on even when the tapped item is locked.
    onTap.Invoke();
    if (!item) return;
    if (item->IsUnlock()) {
        Set();
        return;
    }
    // Reaching the level exactly is enough: level 3 passes a required 3, while level 2 gets the
    // message and no buy window.
    if (GameManager::level() < item->requiredLevel) {
        MessageWindow::showDialog("سطح شما کافی نیست");
        return;
    }
    std::string kind;
    std::shared_ptr<const platform::AudioClip> demo;
    switch (type) {
    case Type::Profile:
        kind = " ساز ";
        break;
    case Type::Ritm:
        kind = " ریتم ";
        break;
    case Type::Acord:
        kind = " آکورد ";
        break;
    case Type::Pad:
        kind = " پد ";
        break;
    default:
        break;
    }
    if (auto* profile = dynamic_cast<OrgProfile*>(item.get()); profile && type == Type::Profile) {
        // Decoded when first asked for: a demo is heard rarely, and only by someone about to pay.
        if (OrgManager::instance && profile->demoAudioClip.EnsureLoaded(OrgManager::instance->assetsRoot))
            demo = profile->demoAudioClip.clip;
    }
    // Both ends of a purchase share this stem: a rhythm with key k1 reports Buy:Ritm:Item:k1:Start
    // when the offer is made and the same name with :End when the buy callback runs.
    const std::string event = std::string("Buy:") + TypeName(type) + ":Item:" + item->key;
    AnalyticsBridge::NewDesignEvent(event + ":Start");
    const RewardsLink& rewards = Services().FindOrDefault<RewardsLink>();
    if (!rewards.showBuy) return;
    // The button may be rebuilt (a tab switch) while the window is open: the action holds the
    // item, and finds the button again if it still shows it.
    std::shared_ptr<DataTypeBase> bought = item;
    rewards.showBuy(
        item->priceStars, "آیا از خرید " + kind + item->uIName + " اطمینان دارید ؟ ",
        [bought, event] {
            AnalyticsBridge::NewDesignEvent(event + ":End");
            bought->UnLock();
            DisplayButtonItem* button = OrgMenuManager::instance
                                            ? OrgMenuManager::instance->GetDisplayByDatatypeBase(bought.get())
                                            : nullptr;
            // The item is already unlocked at this point; without a button only the redraw and the
            // automatic selection are skipped.
            if (!button) return;
            button->Refresh(true);
            button->Set();
        },
        demo, true);
}

void DisplayButtonItem::Set() {
    if (!item) return;
    OrgRecordManager* recorder = OrgRecordManager::P;
    // Only a change of instrument is refused during a recording. Rhythms, chords and pads go on
    // and reach the recorder at the end of this method.
    if (type == Type::Profile && recorder && recorder->status == OrgRecordManager::Status::Recording) {
        ToastSystem::Toast("در هنگام ضبط امکان تغییر ساز وجود ندارد ", 1);
        return;
    }
    OrgMenuManager* panel = OrgMenuManager::instance;
    if (type == Type::Profile) {
        if (OrgManager::instance)
            OrgManager::instance->LoadSaz(std::dynamic_pointer_cast<OrgProfile>(item), true);
    } else if (type == Type::Ritm) {
        OrgRitmSystem::Play(std::dynamic_pointer_cast<RitmData>(item));
        if (panel) panel->SetStopButtonInteractable(true);
    } else if (type == Type::Acord) {
        OrgAcordSystem::Play(std::dynamic_pointer_cast<AcordData>(item));
        if (panel) panel->SetStopButtonInteractable(true);
    }
    // The broadcast has to come before Selected, or it would clear the mark this button has just
    // set. Pads take the other branch, so playing one leaves the marked item as it is.
    if (type == Type::Profile || type == Type::Ritm || type == Type::Acord) {
        if (panel && panel->displayCotainer)
            panel->displayCotainer->GetNode().BroadcastMessage<IDeSelect>([](IDeSelect& d) { d.DeSelect(); });
        Selected();
    } else if (type == Type::Pad) {
        OrgPadSystem::Play(std::dynamic_pointer_cast<PadData>(item));
    }
    // The recorder is told last, once the item has been handed to its player, and whether or not a
    // recording is running; a refused instrument change never gets here.
    if (recorder) recorder->OnSetOrgProfileItem(item.get());
}

void DisplayButtonItem::Selected() {
    if (selectedTransform) selectedTransform->SetActive(true);
}

void DisplayButtonItem::DeSelect() {
    if (selectedTransform) selectedTransform->SetActive(false);
}

} // namespace navaz
