/*
 * Keeps an on/off flag, a graphic that mirrors it and, through an optional group, at most one lit
 * toggle when another turns on. A click goes through SetIsOn, which may be refused by the group;
 * the group itself uses TurnOffInGroup, which cannot be refused.
 */
#include "engine/ui/Toggle.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {

void Toggle::SetIsOn(bool value, bool notify) {
    if (value == isOn) return;
    if (!value && group && !group->CanSwitchOff(*this)) return;
    isOn = value;
    // The others turn off and raise their events before this toggle raises its own, and they do so
    // even when `notify` is false.
    if (isOn && group) group->NotifyOn(*this);
    ShowGraphic();
    if (notify) onValueChanged.Invoke(isOn);
}

void Toggle::TurnOffInGroup() {
    isOn = false;
    ShowGraphic();
    onValueChanged.Invoke(false);
}

void Toggle::SetGroup(ToggleGroup* g) {
    if (group) group->Unregister(*this);
    group = g;
    if (group) {
        group->Register(*this);
        // A toggle that joins while on turns the group's current one off.
        if (isOn) group->NotifyOn(*this);
    }
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (!IsInteractable() || !IsActiveAndEnabled()) return;
    SetIsOn(!isOn);
}

void Toggle::OnEnable() {
    ShowGraphic();
}

void Toggle::OnDestroy() {
    if (group) group->Unregister(*this);
    group = nullptr;
}

void Toggle::ShowGraphic() {
    if (graphic) graphic->SetEnabled(isOn);
}

void ToggleGroup::Register(Toggle& t) {
    if (std::find(toggles.begin(), toggles.end(), &t) == toggles.end()) toggles.push_back(&t);
}

void ToggleGroup::Unregister(Toggle& t) {
    std::erase(toggles, &t);
}

void ToggleGroup::NotifyOn(Toggle& on) {
    // A copy: a listener of the toggle turning off may change the group.
    std::vector<Toggle*> all = toggles;
    for (Toggle* t : all)
        if (t != &on && t->IsOn()) t->TurnOffInGroup();
}

bool ToggleGroup::CanSwitchOff(const Toggle&) const {
    return allowSwitchOff;
}

// The first lit toggle in registration order, or null when all are off.
Toggle* ToggleGroup::ActiveToggle() const {
    for (Toggle* t : toggles)
        if (t->IsOn()) return t;
    return nullptr;
}

} // namespace engine::ui
