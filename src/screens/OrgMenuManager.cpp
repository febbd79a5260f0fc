/*
 * Drives the instrument panel: four item lists that share one container, the keyboard and pitch
 * bars, the stop button, and the ways out to the menu or to an upload. Each list's GoTo method
 * hands its items to ShowPage, which saves the old scroll position, swaps the buttons for a newly
 * sorted set and fires onOpenOrgPage. Bar changes are passed on to OrgManager and
 * OrgRecordManager, while SetKeyboardScroll moves the keyboard bar over several frames.
 */
#include "screens/OrgMenuManager.h"

#include <algorithm>

#include "accompaniment/OrgAcordSystem.h"
#include "accompaniment/OrgRitmSystem.h"
#include "base/ServiceRegistry.h"
#include "engine/Node.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Text.h"
#include "instrument/OrgManager.h"
#include "persistence/DataTypeBase.h"
#include "persistence/GameManager.h"
#include "persistence/ValueResources.h"
#include "recording/OrgRecordManager.h"
#include "screens/DisplayButtonItem.h"
#include "screens/ItemGrid.h"
#include "screens/MenuManager.h"
#include "screens/ToastSystem.h"
#include "screens/YesNoWindow.h"

namespace navaz {

namespace {
// The copied shared_ptrs share ownership, so the base-typed list keeps its items alive by itself.
template <class T>
std::vector<std::shared_ptr<DataTypeBase>> AsItems(const std::vector<std::shared_ptr<T>>& list) {
    return {list.begin(), list.end()};
}

void Tint(engine::ui::Button* button, engine::Color colour) {
    if (!button || !button->targetGraphic) return;
    button->targetGraphic->color = colour;
}
} // namespace

void OrgMenuManager::OnCreate() {
    instance = this;
}

void OrgMenuManager::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void OrgMenuManager::Start() {
    // Nothing to stop yet, unless the play screen's welcome rhythm started as the page opened:
    // a rhythm the player hears must be one the stop button can end.
    const bool playing =
        (OrgRitmSystem::instance && OrgRitmSystem::instance->current && !OrgRitmSystem::instance->end) ||
        (OrgAcordSystem::instance && OrgAcordSystem::instance->current && !OrgAcordSystem::instance->end);
    if (_orgStopButton) _orgStopButton->interactable = playing;
    if (_recorderPanel_play_button) _recorderPanel_play_button->GetNode().SetActive(false);
    if (_recorderPanel_record_button) _recorderPanel_record_button->GetNode().SetActive(true);
    if (_recorderPanel_record_imageSign)
        _recorderPanel_record_imageSign->sprite = _recorderPanel_record_spriteSign_record;
    // Glides from the bar's scene value. The bar is not also set to a far value for the frame
    // before the glide's next step: that would flash the keyboard to another octave for a
    // frame, and a key pressed in it would sound from there.
    SetKeyboardScroll(startScroll);
}

// Finds the slot that remembers a page's scroll offset. A name without a slot gives null, which
// callers must check.
float* OrgMenuManager::ListPosOf(const std::string& page) {
    if (page == "Saz") return &saz_listPos;
    if (page == "Ritm") return &ritm_listPos;
    if (page == "Acord") return &acord_listPos;
    if (page == "Pad") return &pad_listPos;
    return nullptr;
}

void OrgMenuManager::GoToProfiles() {
    // This is the one list that puts newly unlocked items ahead of the rest.
    ShowPage("Saz", AsItems(ValueResources::GetProfiles()), true);
}

void OrgMenuManager::GoToRitm() {
    ShowPage("Ritm", AsItems(ValueResources::GetRitms()), false);
}

void OrgMenuManager::GoToAcord() {
    ShowPage("Acord", AsItems(ValueResources::GetAccords()), false);
}

void OrgMenuManager::GoToPad() {
    ShowPage("Pad", AsItems(ValueResources::GetPads()), false);
}

void OrgMenuManager::ShowPage(const std::string& page, const std::vector<std::shared_ptr<DataTypeBase>>& list,
                              bool newFirst) {
    if (displayCotainer) {
        // Must run before currentDisplayPage changes, or the old list's offset would be stored
        // under the new page.
        if (float* was = ListPosOf(currentDisplayPage)) *was = displayCotainer->anchoredPosition.y;
        currentDisplayPage = page;
        const float* pos = ListPosOf(page);
        displayCotainer->anchoredPosition = {0, pos ? *pos : 0};
    } else {
        currentDisplayPage = page;
    }
    Tint(saz_button, page == "Saz" ? selectedColor : de_selectedColor);
    Tint(ritm_button, page == "Ritm" ? selectedColor : de_selectedColor);
    Tint(acord_button, page == "Acord" ? selectedColor : de_selectedColor);
    Tint(pad_button, page == "Pad" ? selectedColor : de_selectedColor);

    if (displayCotainer) {
        engine::Node& container = displayCotainer->GetNode();
        for (int i = 0; i < container.ChildCount(); ++i) {
            engine::Node* child = container.GetChild(i);
            // Buttons made below are named "#"; children with another name are left in place.
            if (child->Name() != "#") continue;
            // Gone from the list at once; the node itself goes at the frame's safe point.
            child->SetActive(false);
            child->Destroy();
        }
    }

    const int level = GameManager::level();
    // Lower keys come first: -1 when unlocked, otherwise the star price, plus 100 times the
    // required level when the player is below it. At level 3, a locked 50-star item for level 5
    // gets 50 + 500 = 550 and falls behind a 200-star item for level 2, which gets 200.
    auto sortKey = [level](const std::shared_ptr<DataTypeBase>& item) {
        const int k = item->IsUnlock() ? -1 : item->priceStars;
        return k + (level >= item->requiredLevel ? 0 : item->requiredLevel * 100);
    };
    std::vector<std::shared_ptr<DataTypeBase>> items = list;
    std::vector<std::pair<int, std::shared_ptr<DataTypeBase>>> keyed;
    keyed.reserve(items.size());
    // Drops null entries, so the comparison below can follow the pointers, and works out each key
    // once.
    for (auto& item : items)
        if (item) keyed.emplace_back(sortKey(item), item);
    // Stable, so items with equal keys, such as unlocked ones within the player's level, keep
    // their order from the source list.
    std::stable_sort(keyed.begin(), keyed.end(), [newFirst](const auto& a, const auto& b) {
        // A new item beats one that is not new whatever their keys; the key decides between two
        // items with the same flag.
        if (newFirst && a.second->newUnlock != b.second->newUnlock) return a.second->newUnlock;
        return a.first < b.first;
    });

    if (displayCotainer && displayButtonSample.Valid()) {
        float d = 0;
        engine::Random& random = GetWorld().GetRandom();
        for (auto& [key, item] : keyed) {
            engine::Node& node = GetScene().Instantiate(displayButtonSample, &displayCotainer->GetNode());
            node.SetActive(true);
            // The name marks the node for removal by the next ShowPage.
            node.SetName("#");
            DisplayButtonItem* button = node.GetComponent<DisplayButtonItem>();
            if (!button) continue;
            if (!item->IsUnlock()) {
                // The first locked item gets 0 and each later one 0.05 to 0.1 more than the one
                // before; unlocked items do not advance the value.
                button->ShowLockEffect(d);
                d += random.Range(0.05f, 0.1f);
            }
            button->Bind(item);
        }
        // Laid out now rather than after the frame's steps: the list's scroll view must see the
        // new list's height before it pulls the restored position back into the old one's.
        if (auto* grid = displayCotainer->GetNode().GetComponent<ItemGrid>()) grid->Arrange();
    }
    // Fired last, so a listener that calls GetDisplayByDatatypeBase finds the new buttons.
    onOpenOrgPage.Invoke(page);
}

DisplayButtonItem* OrgMenuManager::GetDisplayByDatatypeBase(const DataTypeBase* item) const {
    if (!displayCotainer || !item) return nullptr;
    engine::Node& container = displayCotainer->GetNode();
    for (int i = 0; i < container.ChildCount(); ++i) {
        engine::Node* child = container.GetChild(i);
        // Buttons of the former list may still sit in the container until they are removed. The
        // hierarchy check also means that nothing is found while the panel itself is inactive.
        if (!child->ActiveInHierarchy() || child->IsDestroyed()) continue;
        auto* button = child->GetComponent<DisplayButtonItem>();
        // Compares addresses, so a different object with equal data is no match.
        if (button && button->item.get() == item) return button;
    }
    return nullptr;
}

void OrgMenuManager::OnChangeKeycoradScrollbar() {
    if (OrgManager::instance && keyboardScrollbar)
        OrgManager::instance->SetKeyboardPos(keyboardScrollbar->Value());
}

// Hands the bar's value to the recorder; moving the keyboard itself is left to
// OnChangeKeycoradScrollbar.
void OrgMenuManager::OnChangedKeyboardSlider() {
    if (OrgRecordManager::P && keyboardScrollbar)
        OrgRecordManager::P->OnChangeKeyboardScroll(keyboardScrollbar->Value());
}

void OrgMenuManager::SetKeyboardScroll(float value) {
    // A new glide takes over from one still under way, so two never pull the bar apart. It runs
    // on the progression's node, which is always active: the song player glides the keyboard
    // while the panel's page is closed.
    if (scrollRoutine.IsRunning() && scrollRunner) scrollRunner->StopRoutine(scrollRoutine);
    // The runner is remembered because a later call must stop the routine on the component that
    // started it, which may not be this one.
    scrollRunner = GameManager::instance ? static_cast<engine::Component*>(GameManager::instance) : this;
    scrollRoutine = scrollRunner->StartRoutine(SmoothScroll(value));
}

engine::Routine OrgMenuManager::SmoothScroll(float value) {
    if (!keyboardScrollbar) co_return;
    // Starts from wherever the bar stands, so a glide that replaces another goes on from the point
    // reached.
    const float f = keyboardScrollbar->Value();
    float t = 0;
    while (t < 1) {
        // t grows by 2 per second, so the glide takes about half a second at any frame rate.
        // MoveTowards stops at exactly 1, so the last step uses the curve's end and the loop
        // finishes.
        t = engine::MoveTowards(t, 1, 2 * GetTime().deltaTime);
        keyboardScrollbar->SetValue(engine::Lerp(f, value, _keyboarScrollCurve.Evaluate(t)));
        co_await engine::NextFrame{};
    }
}

void OrgMenuManager::OnChangePitch() {
    // The bar's 0 to 1 maps to a factor of 0.98 to 1.02: 0.75 gives 1.01.
    if (OrgManager::instance && pitchScrollbar)
        OrgManager::instance->pitch = engine::Lerp(0.98f, 1.02f, pitchScrollbar->Value());
}

void OrgMenuManager::PitchScollUp() {
    if (pitchScrollbar) pitchScrollbar->SetValue(0.5f, false);
    // Sets the middle of the range, 1.0, directly, so the reset does not depend on the bar calling
    // OnChangePitch.
    if (OrgManager::instance) OrgManager::instance->pitch = engine::Lerp(0.98f, 1.02f, 0.5f);
}

void OrgMenuManager::GoToBackFromOrg() {
    OrgRecordManager* recorder = OrgRecordManager::P;
    // A missing recorder counts as not recording, so the page changes without a question.
    if (!recorder || recorder->status != OrgRecordManager::Status::Recording) {
        if (OrgManager::instance) OrgManager::instance->Stop();
        MenuManager::StaticOpenPage("MainMenu");
        return;
    }
    YesNoWindow::showDialog(
        "انصراف از حالت ضبط موسیقی ؟",
        [] {
            // The answer can come much later, so the instances are looked up again here rather
            // than captured.
            if (OrgManager::instance) OrgManager::instance->Stop();
            if (OrgRecordManager* r = OrgRecordManager::P) {
                // The recording is stopped and its button reset before the page changes, so the
                // panel is not left in its recording state.
                r->Stop(false);
                r->ResetRecorderButton();
            }
            MenuManager::StaticOpenPage("MainMenu");
        },
        {}, false);
}

void OrgMenuManager::UploadRecord() {
    if (GameManager::level() < 5) {
        ToastSystem::Toast("برای ارسال موسیقی نیازمند لول 5 هستید", 3);
        return;
    }
    const Seams& seams = Services().FindOrDefault<Seams>();
    // Until a subsystem fills this in, the upload request ends here without a message.
    if (!seams.showUploadDialog) return;
    // The callback captures nothing and checks each instance when it runs. It stops and clears the
    // recording and hides its lines before going back to the play page.
    seams.showUploadDialog([] {
        if (OrgRecordManager* r = OrgRecordManager::P) {
            r->Stop(false);
            r->Clear();
            if (r->_lines) r->_lines->SetActive(false);
        }
        if (OrgManager::instance) OrgManager::instance->ShowPlayerPannel();
        if (MenuManager::p) MenuManager::p->GoToOffline();
    });
}

void OrgMenuManager::SetPitchText(const std::string& text) {
    if (pitchTextValue) pitchTextValue->text = text;
}

void OrgMenuManager::SetStopButtonInteractable(bool interactable) {
    if (_orgStopButton) _orgStopButton->interactable = interactable;
}

} // namespace navaz
